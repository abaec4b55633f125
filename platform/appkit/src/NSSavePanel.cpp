// NSSavePanel and NSOpenPanel: their model, shown modally through the display back-end.
#include <AppKit/NSSavePanel.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <objc/builtin.h>

#include <string>
#include <vector>

namespace {

namespace display = orvo::platform::display;

// Collects a file panel's settings in a model, hands it to the display back-end for a modal run
// and turns the chosen paths into file URLs. Save and open panels share this one state; the save
// flag set at creation tells them apart. Settings have to be made before runModal, which passes
// the model as it stands. The result of a run stays readable until the next run clears it.
struct NSSavePanelState {
    display::FilePanelModel model;
    std::vector<std::string> chosen; // POSIX paths of the last confirmed run
};

NSSavePanelState& state(NSSavePanel* self)
{
    return objc::stateOf<NSSavePanelState>(self);
}

// Nil becomes an empty string, so passing nil to a text setter clears that field of the model.
std::string utf8Of(NSString* text)
{
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? utf8 : "";
}

// The caller owns the URL. It is null if the path is not valid UTF-8 or no URL can be made from
// it.
CFURLRef fileURLOf(const std::string& path, bool directory)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url =
        text ? CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, directory) : nullptr;
    if (text)
        CFRelease(text);
    return url;
}

// Serves both classes because NSOpenPanel derives from NSSavePanel, which is what state() takes.
// The save flag is written only here.
template <class Panel> Panel* newPanel(Class cls, bool save)
{
    Panel* panel = msg<Panel*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    state(panel).model.save = save;
    return static_cast<Panel*>(objc_autorelease(panel));
}

NSSavePanel* savePanel(Class cls, SEL)
{
    return newPanel<NSSavePanel>(cls, true);
}
NSOpenPanel* openPanel(Class cls, SEL)
{
    return newPanel<NSOpenPanel>(cls, false);
}

void setTitle(NSSavePanel* self, SEL, NSString* title)
{
    state(self).model.title = utf8Of(title);
}
void setPrompt(NSSavePanel* self, SEL, NSString* prompt)
{
    state(self).model.prompt = utf8Of(prompt);
}
void setDirectoryURL(NSSavePanel* self, SEL, CFURLRef url)
{
    // This copy belongs to the method, and utf8Of has taken its characters before the release
    // below. A null url leaves the directory empty.
    CFStringRef path = url ? CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle) : nullptr;
    state(self).model.directory = utf8Of((NSString*)path);
    if (path)
        CFRelease(path);
}
void setNameFieldStringValue(NSSavePanel* self, SEL, NSString* name)
{
    state(self).model.nameFieldValue = utf8Of(name);
}
void setAllowedFileTypes(NSSavePanel* self, SEL, NSArray* types)
{
    auto& allowed = state(self).model.allowedFileTypes;
    // The new list replaces the old one, so nil or an empty array removes the earlier types.
    allowed.clear();
    for (NSUInteger i = 0, count = types ? types->count() : 0; i < count; ++i)
        allowed.push_back(utf8Of(static_cast<NSString*>(types->objectAtIndex(i))));
}
void setAllowsOtherFileTypes(NSSavePanel* self, SEL, BOOL on)
{
    state(self).model.allowsOtherFileTypes = on;
}
void setCanCreateDirectories(NSSavePanel* self, SEL, BOOL on)
{
    state(self).model.canCreateDirectories = on;
}
void setExtensionHidden(NSSavePanel* self, SEL, BOOL on)
{
    state(self).model.extensionHidden = on;
}
void setCanChooseFiles(NSOpenPanel* self, SEL, BOOL on)
{
    state(self).model.canChooseFiles = on;
}
void setCanChooseDirectories(NSOpenPanel* self, SEL, BOOL on)
{
    state(self).model.canChooseDirectories = on;
}
void setAllowsMultipleSelection(NSOpenPanel* self, SEL, BOOL on)
{
    state(self).model.allowsMultipleSelection = on;
}

NSModalResponse runModal(NSSavePanel* self, SEL)
{
    NSSavePanelState& panel = state(self);
    // Cleared before the early return, so a cancelled run, or one without a back-end, leaves no
    // path from an earlier run.
    panel.chosen.clear();
    display::DisplayBackend* backend = display::installedDisplayBackend();
    if (!backend)
        return NSModalResponseCancel;
    objc_retain(self); // the run may outlast the caller's pool
    display::FilePanelAnswer answer = backend->runModalFilePanel(panel.model);
    // Confirmed without a path counts as cancelled, since the result is read from chosen. The test
    // also means that resize(1) below can only shorten the list: three paths with multiple
    // selection off become just the first.
    if (answer.confirmed && !answer.paths.empty()) {
        panel.chosen = answer.paths;
        if (panel.model.save || !panel.model.allowsMultipleSelection)
            panel.chosen.resize(1);
    }
    // Read before the release, which may destroy self and with it the state that panel refers to.
    const bool confirmed = !panel.chosen.empty();
    objc_release(self);
    return confirmed ? NSModalResponseOK : NSModalResponseCancel;
}

CFURLRef panelURL(NSSavePanel* self, SEL)
{
    // Empty before the first confirmed run; after a run with several paths, the first one is used.
    const auto& chosen = state(self).chosen;
    if (chosen.empty())
        return nullptr;
    return (CFURLRef)CFAutorelease(fileURLOf(chosen.front(), false));
}

NSArray* panelURLs(NSOpenPanel* self, SEL)
{
    std::vector<const void*> urls;
    // A path that gives no URL is left out, so the array can be shorter than chosen. The directory
    // flag is set only if the panel allows directories and not files.
    for (const std::string& path : state(self).chosen)
        if (CFURLRef url =
                fileURLOf(path, state(self).model.canChooseDirectories && !state(self).model.canChooseFiles))
            urls.push_back(url);
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, urls.data(), static_cast<CFIndex>(urls.size()),
                                     &kCFTypeArrayCallBacks);
    // The array holds its own references by now, so those from fileURLOf are given up.
    for (const void* url : urls)
        CFRelease(url);
    return (NSArray*)CFAutorelease(array);
}

} // namespace

OBJC_BUILTIN_CLASS(NSSavePanel, NSObject, NSSavePanelState)
{
    objc::addClassMethod(cls, sel("savePanel"), &savePanel);
    objc::addMethod(cls, sel("setTitle:"), &setTitle);
    objc::addMethod(cls, sel("setPrompt:"), &setPrompt);
    objc::addMethod(cls, sel("setDirectoryURL:"), &setDirectoryURL);
    objc::addMethod(cls, sel("setNameFieldStringValue:"), &setNameFieldStringValue);
    objc::addMethod(cls, sel("setAllowedFileTypes:"), &setAllowedFileTypes);
    objc::addMethod(cls, sel("setAllowsOtherFileTypes:"), &setAllowsOtherFileTypes);
    objc::addMethod(cls, sel("setCanCreateDirectories:"), &setCanCreateDirectories);
    objc::addMethod(cls, sel("setExtensionHidden:"), &setExtensionHidden);
    objc::addMethod(cls, sel("runModal"), &runModal);
    objc::addMethod(cls, sel("URL"), &panelURL);
}

// Needs no state of its own: the settings live in the NSSavePanelState of its superclass, so
// state() and runModal work on open panels unchanged.
OBJC_BUILTIN_CLASS(NSOpenPanel, NSSavePanel, objc::NoState)
{
    objc::addClassMethod(cls, sel("openPanel"), &openPanel);
    objc::addMethod(cls, sel("setCanChooseFiles:"), &setCanChooseFiles);
    objc::addMethod(cls, sel("setCanChooseDirectories:"), &setCanChooseDirectories);
    objc::addMethod(cls, sel("setAllowsMultipleSelection:"), &setAllowsMultipleSelection);
    objc::addMethod(cls, sel("URLs"), &panelURLs);
}
