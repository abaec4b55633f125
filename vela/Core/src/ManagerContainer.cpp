/*
 * Finds and opens the skin's pictures, style sheets and fonts, and caches the fonts and pictures
 * made from them. The first openResource call settles through checkResourcesLocation whether
 * resources come from the bundle (1) or from a skin folder on disk (2), and later calls keep that
 * choice. A picture from getImage loads on demand through lookupPicture and loadImage, which opens
 * its stream on the container held by Lib. Pictures that failed to load are remembered and not
 * tried again until a style sheet is opened.
 */
#include "Vela/ManagerContainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include <CoreFoundation/CFBundle.h>
#include <CoreServices/Folders.h>
#include <fmt/format.h>

#include <Mirra/HiDPIUrl.h>
#include <Mirra/Picture.h>
#include <Vosk/Application.h>
#include <Vosk/CurrentDSOHandle.h>
#include <Vosk/DebugTrace.h>
#include <Vosk/FileManager.h>
#include <Vosk/FileStream.h>
#include <Vosk/ResourceStream.h>
#include <Vosk/ScopedCFTypeRef.h>
#include <Vosk/URI.h>

#include "Vela/Lib.h"
#include "Vela/StyleSheetErrorsLogSource.h"
#include "Vela/StyleSheetManager.h"

namespace Orvo::Vela {

using Vosk::FileName;

// Both tables are indexed by the resource kind, so their entries must stay in the order of
// eResourceType.
const char* const ManagerContainer::s_pResTypePath[4] = {"pictures", "stylesheets", "fonts", nullptr};
const char* const ManagerContainer::s_pResTypes[3] = {"PICTURE", "STYLESHEET", "TTFd"};

namespace {

// Opens `path` (colon form) for reading: an item inside a container file through the stream's
// container-item storage, any other file through its file storage.
std::unique_ptr<Vosk::Stream> openFile(const std::string& path, ManagerContainer::eResourceType kind)
{
    auto stream = std::make_unique<Vosk::FileStream>();
    const FileName name(path);
    bool opened = false;
    // Only a style sheet whose name has a subpath is read as an item of a container file; pictures
    // and fonts are opened as plain files whatever their name.
    if (kind == ManagerContainer::ResourceStyleSheets && !name.getSubpath().empty()) {
        opened = stream->getContainerItemStorage().open(name, Vosk::IStorage::eAccessRead,
                                                        Vosk::IStorage::eLockNone);
        if (opened)
            stream->setStorage(&stream->getContainerItemStorage());
    } else {
        opened = stream->getFileStorage().open(name, Vosk::IStorage::eAccessRead, Vosk::IStorage::eLockNone);
    }
    if (!opened)
        return nullptr;
    return stream;
}

// The volume and directory of a folder name, which end with ':'.
std::string folderOf(const FileName& name)
{
    return name.getVolume() + name.getDirectory();
}

// The folder `folder` + "skin", when it exists.
bool skinIn(const std::string& folder, FileName& out)
{
    // out is written only on success, so a failed search leaves the caller's folder as it was.
    FileName skin;
    skin.setPath(folder + "skin", FileName::eIncludesVolume);
    if (!Vosk::FileManager::existsDir(skin))
        return false;
    out = skin;
    return true;
}

} // namespace

// The engine handle takes no part in the order, so requests that differ only in their engine share
// one cached font.
bool ManagerContainer::tCompareFontCreateData::operator()(const Mirra::Font::CreateData& a,
                                                          const Mirra::Font::CreateData& b) const
{
    return std::tie(a.resourceNumber, a.size, a.flags, a.name) <
           std::tie(b.resourceNumber, b.size, b.flags, b.name);
}

// Only the two lowest flag bits count, so keys that differ in other flags are equal and share one
// picture. A property that changes what loadImage produces has to be part of this tuple.
bool ManagerContainer::tPictureKey::operator<(const tPictureKey& other) const
{
    const auto fields = [](const tPictureKey& k) {
        const Mirra::PictureProperties& p = k.properties;
        return std::make_tuple(std::cref(k.name), int32_t(p.m_uNumAnimations), p.m_iFixedTop,
                               p.m_iFixedBottom, p.m_iFixedLeft, p.m_iFixedRight, int32_t(p.m_eOrientation),
                               int32_t(p.m_uFlags & 3u));
    };
    return fields(*this) < fields(other);
}

ManagerContainer::ManagerContainer() : m_pStyleSheetManager(std::make_unique<StyleSheetManager>(*this)) {}

ManagerContainer::~ManagerContainer()
{
    m_collMissingPictures.clear();
    m_collPictures.clear();
    m_collFonts.clear();
    m_pStyleSheetManager.reset();
    // Balances the CFRetain in resourcesFolderOf. The test is needed because CFRelease must not be
    // given null.
    if (m_pResourcesBundle)
        CFRelease(m_pResourcesBundle);
}

void ManagerContainer::checkResourcesLocation()
{
    // The bundle is the default; it stands unless one of the two searches below finds a folder
    // named "skin".
    m_iLocation = 1;
    if (!Lib::s_searchSkinDirectory)
        return;
    // Beside the bundle.
    const FileName bundle(Vosk::getCurrentBundlePath());
    // For a bundle that lies in "Disk:Apps:" this looks for the folder "Disk:Apps:skin". It is
    // tried first and so wins over the user's data folder.
    if (!Vosk::getCurrentBundlePath().empty() && skinIn(folderOf(bundle), m_skinFolder)) {
        m_iLocation = 2;
        return;
    }
    // In the user's data folder, under the application's name.
    FileName data;
    if (Vosk::getSystemFolder(kUserDomain, kApplicationSupportFolderType, data, false) &&
        Vosk::Application::s_pAppName[0] &&
        skinIn(folderOf(data) + Vosk::Application::s_pAppName + ":", m_skinFolder))
        m_iLocation = 2;
}

// Remembers the resources folder of the last bundle asked for, with a ':' at its end. The result
// is empty when the folder can't be determined, and that is remembered as well until another
// bundle is passed.
const std::string& ManagerContainer::resourcesFolderOf(CFBundleRef bundle)
{
    if (bundle == m_pResourcesBundle)
        return m_resourcesFolder;
    if (m_pResourcesBundle)
        CFRelease(m_pResourcesBundle);
    // Retained so that the pointer stays valid, as the comparison above relies on it to recognise
    // the bundle.
    m_pResourcesBundle = static_cast<CFBundleRef>(const_cast<void*>(CFRetain(bundle)));
    m_resourcesFolder.clear();
    // A CF function with Copy in its name hands over ownership, so the URL is released by the
    // scoped reference.
    const orvo::corefoundation::detail::ScopedCFTypeRef<CFURLRef> url(
        CFBundleCopyResourcesDirectoryURL(bundle));
    const Vosk::URI resources(url.get());
    std::string folder;
    if (resources.getFileNameString(folder)) {
        if (folder.empty() || folder.back() != FileName::DIR_SEPARATOR)
            folder += FileName::DIR_SEPARATOR;
        m_resourcesFolder = folder;
    }
    return m_resourcesFolder;
}

std::unique_ptr<Vosk::Stream> ManagerContainer::openResource(const Vosk::CharSequence& name,
                                                             eResourceType kind, bool logErrors)
{
    if (m_iLocation == 0)
        checkResourcesLocation();
    std::string filePart(name.data(), name.size());
    // Resource names use '/' while paths here use ':', so "buttons/ok.png" becomes
    // "buttons:ok.png".
    std::replace(filePart.begin(), filePart.end(), '/', ':');
    if (m_iLocation == 1) {
        CFBundleRef bundle = Vosk::getCurrentDSOHandle();
        if (bundle) {
            const std::string& folder = resourcesFolderOf(bundle);
            if (!folder.empty())
                if (auto stream = openFile(folder + "skin:" + s_pResTypePath[kind] + ":" + filePart, kind))
                    return stream;
        }
        // Only a warning at this point, as the linked resource is still to be tried.
        if (logErrors)
            StyleSheetErrorsLogSource::log(fmt::format(
                "Vela::ManagerContainer::getResourceStream - warning: can't load resource {} from app bundle",
                filePart));
        // Linked resources are looked up by the name as given, with its slashes kept.
        const std::string linked(name.data(), name.size());
        auto resource = std::make_unique<Vosk::ResourceStream>();
        if (resource->init(bundle, linked.c_str(), s_pResTypes[kind]))
            return resource;
        if (logErrors)
            StyleSheetErrorsLogSource::log(fmt::format(
                "Vela::ManagerContainer::getResourceStream - can't load linked resource {}", linked));
        return nullptr;
    }
    // With a skin folder in use there is no way back to the bundle: a file missing there is a
    // failure.
    if (m_iLocation == 2) {
        const std::string path = folderOf(m_skinFolder) + s_pResTypePath[kind] + ":" + filePart;
        if (auto stream = openFile(path, kind))
            return stream;
        if (logErrors)
            StyleSheetErrorsLogSource::log(
                fmt::format("Vela::ManagerContainer::getResourceStream - can't find resource: {0}", path));
        return nullptr;
    }
    if (Vosk::DebugTrace::isGroupEnabled(""))
        Vosk::DebugTrace::printLine(
            "", "Vela::ManagerContainer::getResourceStream - can't determin proper resource path");
    return nullptr;
}

std::shared_ptr<Vosk::Stream> ManagerContainer::getResourceStream(const Vosk::CharSequence& name,
                                                                  eResourceType kind, bool logErrors)
{
    return openResource(name, kind, logErrors);
}

std::unique_ptr<Vosk::Stream> ManagerContainer::openStyleSheet(const std::string& name)
{
    // Gives pictures that could not be loaded before a new chance with the new sheet.
    m_collMissingPictures.clear();
    return openResource(Vosk::CharSequence(name), ResourceStyleSheets, true);
}

Mirra::Font::CreateData ManagerContainer::getDefaultFontData() const
{
    // Filled in at the first call only, so Lib::s_useFontHinting must be set before then; later
    // changes have no effect here. The resource number 1 makes getFont build this font without
    // opening a file.
    static const Mirra::Font::CreateData s_data = [] {
        Mirra::Font::CreateData data;
        data.resourceNumber = 1;
        data.size = 12;
        data.flags = Lib::s_useFontHinting ? uint32_t(Mirra::Font::kFlagHinting) : 0u;
        data.engine = Mirra::getSystemFontEngine().handle();
        return data;
    }();
    return s_data;
}

const Mirra::Font* ManagerContainer::getFont(const Mirra::Font::CreateData& data)
{
    // Creates a null entry for a new key, and the reference lets the code below fill it in place.
    // If loading fails the entry stays null, so the next call tries again.
    std::shared_ptr<Mirra::Font>& entry = m_collFonts[data];
    if (entry)
        return entry.get();
    // A resource number or the flag 0x08 means that the data alone describes the font; otherwise
    // data.name is the file to load.
    if (data.resourceNumber != 0 || (data.flags & 0x08)) {
        entry = std::make_shared<Mirra::Font>(data);
    } else if (auto stream = openResource(Vosk::CharSequence(data.name), ResourceFonts, true)) {
        entry = std::make_shared<Mirra::Font>(*stream, data);
    }
    return entry.get();
}

std::shared_ptr<const Mirra::Picture>
ManagerContainer::lookupPicture(const std::string& name, const Mirra::PictureProperties& properties,
                                float scale)
{
    // The key holds the name already resolved for the scale, and loadImage opens exactly that
    // name.
    tPictureKey key{Mirra::resolveHiDPIUrl(name, scale), properties};
    if (auto found = m_collPictures.find(key); found != m_collPictures.end())
        return found->second;
    // Spares a repeated search of the disk. The null result lets LazyPicture::resolve fall back to
    // scaling its 1.0 picture.
    if (m_collMissingPictures.count(key))
        return nullptr;
    std::shared_ptr<Mirra::Picture> picture;
    loadImage(picture, key.name, properties, scale);
    if (picture)
        m_collPictures.emplace(std::move(key), picture);
    else
        m_collMissingPictures.insert(std::move(key));
    return picture;
}

LazyPicture ManagerContainer::getImage(const std::string& name, const Mirra::PictureProperties& properties)
{
    // The factory keeps copies of name and properties but a plain pointer to this container, so it
    // must not be called once the container is gone.
    return LazyPicture(
        name, [this, name, properties](float scale) { return lookupPicture(name, properties, scale); });
}

void ManagerContainer::loadImage(std::shared_ptr<Mirra::Picture>& picture, const std::string& name,
                                 const Mirra::PictureProperties& properties, float scale)
{
    ManagerContainer* container = Lib::getManagerContainer();
    if (!container)
        return;
    // A missing file is logged only at scale 1.0. For other scales it is no error, since
    // LazyPicture can scale the base picture instead.
    std::shared_ptr<Vosk::Stream> stream =
        container->getResourceStream(Vosk::CharSequence(name), ResourcePictures, scale == 1.0f);
    if (!stream)
        return;
    stream->setByteOrder(Vosk::Endian::eLittleEndian);
    if (!picture)
        picture = std::make_shared<Mirra::Picture>();
    if (!picture->readDetect(*stream, Mirra::PictureProperties::eOrientation(0), true)) {
        // Dropping the half-read picture is what tells lookupPicture to list the name as missing.
        picture.reset();
        return;
    }
    // The fixed margins are given for scale 1.0 and must grow with the picture: a top of 5 at
    // scale 1.5 gives 7.5, rounded to 8.
    const auto scaled = [scale](int v) { return int(std::lroundf(float(v) * scale)); };
    picture->setAnimationOrientation(properties.m_eOrientation);
    picture->setNumAnimations(properties.m_uNumAnimations);
    picture->setFixedTop(scaled(properties.m_iFixedTop));
    picture->setFixedBottom(scaled(properties.m_iFixedBottom));
    picture->setFixedLeft(scaled(properties.m_iFixedLeft));
    picture->setFixedRight(scaled(properties.m_iFixedRight));
    picture->setVertResizable(properties.isVertResizable());
    picture->setHorzResizable(properties.isHorzResizable());
    picture->initEmptyAreaFlags();
}

} // namespace Orvo::Vela
