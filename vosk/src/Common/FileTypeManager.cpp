// The file-type registry: the built-in table and the registrations.
#include "Vosk/FileTypeManager.h"

#include <algorithm>

#include "Vosk/StringUtil.h"

namespace Orvo::Vosk {

namespace DETAIL {
std::mutex s_mtxTypesGroups;
} // namespace DETAIL

namespace {

struct StdTypeRow {
    const char* name;
    const char* pluralName;
    std::vector<const char*> extensions;
    std::vector<FileTypeMacMagic> macMagics;
};

const std::vector<StdTypeRow>& stdTypeTable()
{
    static const std::vector<StdTypeRow> s_table = {
        {"Unknown", "All Files", {"*"}, {0x3F3F3F3F}},
        {"Directory", "Directories", {"*"}, {0x3F3F3F3F}},
        {"Volume", "Volumes", {"*"}, {0x3F3F3F3F}},
        {"WAV File", "WAV Files", {"wav"}, {0x57415645, 0x57415620, 0x2E574156}},
        {"AIFF File", "AIFF Files", {"aif", "aiff"}, {0x41494646}},
        {"SD2 File", "SD2 Files", {"sd2"}, {0x53643266}},
        {"MIDI File", "MIDI Files", {"mid"}, {0x4D696469}},
        {"Executable File", "Executable Files", {"app"}, {0x4150504C}},
        {"Dynamic Link Library", "Dynamic Link Libraries", {"dylib"}, {0x424E444C, 0x61506373}},
        {"GIF File", "GIF Files", {"gif"}, {0x47494620}},
        {"Bitmap File", "Bitmap Files", {"bmp"}, {0x424D5066}},
        {"Picture File", "Picture Files", {"pic"}, {0x50494354}},
        {"JPEG File", "JPEG Files", {"jpeg", "jpg", "jpe", "jfif", "jif"}, {0x4A504547}},
        {"PNG File", "PNG Files", {"png"}, {0x504E4766}},
        {"True Type Font", "True Type Fonts", {"ttf"}, {0x7466696C}},
        {"XML File", "XML Files", {"xml"}, {0x3F3F3F3F}},
    };
    return s_table;
}

// The registry's state. Made on first use and never destroyed, so that file names made during
// static initialisation or destruction find it.
struct Registry {
    bool initialized = false;
    std::vector<FileTypeDescr*> types;       // owned, in registration order
    std::vector<FileTypeGroupDescr*> groups; // owned, in registration order
    std::vector<FileTypeDescr*> stdTypes = std::vector<FileTypeDescr*>(FileTypeManager::eStdFileTypeCount);
    std::vector<FileTypeGroupDescr*> stdGroups =
        std::vector<FileTypeGroupDescr*>(FileTypeManager::eStdGroupCount);
    int registrationCount = 0;
    int openTypePosition = -1;
    int openGroupPosition = -1;
    FileTypeManager::RegistrationHandle stdRegistration;

    bool isOpen() const { return openTypePosition >= 0 || openGroupPosition >= 0; }
};

Registry& registry()
{
    static auto* s_pRegistry = new Registry;
    return *s_pRegistry;
}

bool sameExtension(const std::string& a, const std::string& b)
{
    return wstrcmpc(a.c_str(), b.c_str(), false) == 0;
}

} // namespace

bool FileTypeGroupDescr::contains(const FileTypeDescr* type) const
{
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    return std::find(m_collTypes.begin(), m_collTypes.end(), type) != m_collTypes.end();
}

bool FileTypeManager::init()
{
    Registry& r = registry();
    if (r.initialized)
        return true;
    r.initialized = true;
    r.stdRegistration = beginRegister();
    const std::vector<StdTypeRow>& table = stdTypeTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const StdTypeRow& row = table[i];
        FileTypeDescr* type = registerType(row.name, row.pluralName, row.extensions[0], row.macMagics[0]);
        r.stdTypes[i] = type;
        if (!type)
            continue;
        for (size_t e = 1; e < row.extensions.size(); ++e)
            registerExtensionForType(row.extensions[e], type);
        std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
        type->m_collMacMagics.insert(type->m_collMacMagics.end(), row.macMagics.begin() + 1,
                                     row.macMagics.end());
    }
    FileTypeDescr* unknown = r.stdTypes[eStdUnknown];
    r.stdGroups[eStdGroupAll] = unknown ? unknown->getGroup() : nullptr;
    r.stdGroups[eStdGroupAudio] = registerGroup("Audio File", "Audio Files");
    r.stdGroups[eStdGroupSample] = registerGroup("Sample File", "Sample Files");
    r.stdGroups[eStdGroupBitmap] = registerGroup("Bitmap File", "Bitmap Files");
    r.stdGroups[eStdGroupMidiSequence] = registerGroup("Midi Sequence", "Midi Sequences");
    addTypeToGroup(r.stdTypes[eStdWAV], r.stdGroups[eStdGroupAudio]);
    addTypeToGroup(r.stdTypes[eStdAIFF], r.stdGroups[eStdGroupAudio]);
    addTypeToGroup(r.stdTypes[eStdSD2], r.stdGroups[eStdGroupAudio]);
    addTypeToGroup(r.stdTypes[eStdMIDI], r.stdGroups[eStdGroupMidiSequence]);
    endRegister(r.stdRegistration);
    return true;
}

void FileTypeManager::deInit()
{
    Registry& r = registry();
    if (!r.initialized)
        return;
    unregister(r.stdRegistration);
    {
        std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
        for (FileTypeDescr* type : r.types)
            delete type;
        for (FileTypeGroupDescr* group : r.groups)
            delete group;
        r.types.clear();
        r.groups.clear();
    }
    // The standard tables would point at freed descriptors; the look-ups answer null instead.
    std::fill(r.stdTypes.begin(), r.stdTypes.end(), nullptr);
    std::fill(r.stdGroups.begin(), r.stdGroups.end(), nullptr);
    r.registrationCount = 0;
    r.openTypePosition = -1;
    r.openGroupPosition = -1;
    r.stdRegistration = RegistrationHandle();
    r.initialized = false;
}

FileTypeManager::RegistrationHandle FileTypeManager::beginRegister()
{
    Registry& r = registry();
    if (r.isOpen())
        return RegistrationHandle();
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    r.openTypePosition = static_cast<int>(r.types.size());
    r.openGroupPosition = static_cast<int>(r.groups.size());
    return RegistrationHandle{r.registrationCount++, r.openTypePosition, r.openGroupPosition};
}

void FileTypeManager::endRegister(const RegistrationHandle& handle)
{
    Registry& r = registry();
    if (handle.isValid() && handle.typePosition == r.openTypePosition &&
        handle.groupPosition == r.openGroupPosition && r.registrationCount == handle.registration + 1) {
        r.openTypePosition = -1;
        r.openGroupPosition = -1;
    }
}

void FileTypeManager::unregister(RegistrationHandle& handle)
{
    Registry& r = registry();
    if (!handle.isValid() || r.isOpen() || r.registrationCount <= 0 ||
        r.registrationCount != handle.registration + 1)
        return;
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    auto groupPosition = static_cast<size_t>(handle.groupPosition);
    auto typePosition = static_cast<size_t>(handle.typePosition);
    for (size_t i = groupPosition; i < r.groups.size(); ++i)
        delete r.groups[i];
    for (size_t i = typePosition; i < r.types.size(); ++i)
        delete r.types[i];
    r.groups.resize(std::min(groupPosition, r.groups.size()));
    r.types.resize(std::min(typePosition, r.types.size()));
    --r.registrationCount;
    handle = RegistrationHandle();
}

FileTypeDescr* FileTypeManager::registerType(const std::string& name, const std::string& pluralName,
                                             const std::string& extension, const FileTypeMacMagic& macMagic)
{
    Registry& r = registry();
    if (!r.initialized || !r.isOpen())
        return nullptr;
    FileTypeGroupDescr* group = registerGroup(name, pluralName);
    auto* type = new FileTypeDescr(name, pluralName, group);
    {
        std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
        r.types.push_back(type);
    }
    registerExtensionForType(extension, type);
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    type->m_collMacMagics.push_back(macMagic);
    group->m_collTypes.push_back(type);
    return type;
}

FileTypeGroupDescr* FileTypeManager::registerGroup(const std::string& name, const std::string& pluralName)
{
    Registry& r = registry();
    if (!r.initialized || !r.isOpen())
        return nullptr;
    auto* group = new FileTypeGroupDescr(name, pluralName);
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    r.groups.push_back(group);
    return group;
}

void FileTypeManager::registerExtensionForType(const std::string& extension, const FileTypeDescr* type)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    auto it = std::find(r.types.begin(), r.types.end(), type);
    if (it != r.types.end())
        (*it)->m_collExtensions.push_back(extension);
}

void FileTypeManager::addTypeToGroup(const FileTypeDescr* type, FileTypeGroupDescr* group)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    if (type && std::find(r.groups.begin(), r.groups.end(), group) != r.groups.end())
        group->m_collTypes.push_back(type);
}

FileTypeDescr* FileTypeManager::getStdType(eStdFileType type)
{
    return registry().stdTypes[static_cast<size_t>(type)];
}

FileTypeGroupDescr* FileTypeManager::getStdGroup(eStdGroupType group)
{
    return registry().stdGroups[static_cast<size_t>(group)];
}

const FileTypeGroupDescr* FileTypeManager::getGroupDescrFor(const FileTypeGroupDescr* group)
{
    return group ? group : getStdGroup(eStdGroupAll);
}

FileTypeDescr* FileTypeManager::getUniqueTypeForExtension(const std::string& extension)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    FileTypeDescr* found = nullptr;
    for (FileTypeDescr* type : r.types) {
        bool claims = std::any_of(type->m_collExtensions.begin(), type->m_collExtensions.end(),
                                  [&](const std::string& e) { return sameExtension(e, extension); });
        if (!claims)
            continue;
        if (found)
            return nullptr; // more than one type claims it
        found = type;
    }
    return found ? found : r.stdTypes[eStdUnknown];
}

FileTypeDescr* FileTypeManager::getUniqueTypeForMacMagic(const FileTypeMacMagic& macMagic)
{
    Registry& r = registry();
    FileTypeDescr* unknown = r.stdTypes[eStdUnknown];
    if (!unknown)
        return nullptr;
    std::lock_guard<std::mutex> lock(DETAIL::s_mtxTypesGroups);
    if (unknown->m_collMacMagics.empty() || unknown->m_collMacMagics[0] == macMagic)
        return unknown;
    FileTypeDescr* found = nullptr;
    for (FileTypeDescr* type : r.types) {
        const std::vector<FileTypeMacMagic>& codes = type->m_collMacMagics;
        if (std::find(codes.begin(), codes.end(), macMagic) == codes.end())
            continue;
        if (found)
            return nullptr;
        found = type;
    }
    return found ? found : unknown;
}

} // namespace Orvo::Vosk
