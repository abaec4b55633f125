#pragma once
// FileTypeDescr and FileTypeGroupDescr: the descriptors of file types and groups of file types
// that file names carry and file dialogs offer. They are made and owned by the FileTypeManager
// registry; their lists grow only while the registration that made them is open or through
// FileTypeManager::registerExtensionForType, under the registry's mutex.
#include <string>
#include <vector>

#include <Vosk/FileTypeMacMagic.h>

namespace Orvo::Vosk {

class FileTypeGroupDescr;

class FileTypeDescr {
public:
    FileTypeDescr(const std::string& name, const std::string& pluralName, FileTypeGroupDescr* group)
        : m_strName(name), m_strPluralName(pluralName), m_pGroup(group)
    {
    }

    const std::string& getName() const { return m_strName; }
    // Also the type's description.
    const std::string& getPluralName() const { return m_strPluralName; }
    // The group made for this type alone.
    FileTypeGroupDescr* getGroup() const { return m_pGroup; }
    // Without the dot, in registration order; "*" stands for any.
    const std::vector<std::string>& getExtensions() const { return m_collExtensions; }
    const std::vector<FileTypeMacMagic>& getMacMagics() const { return m_collMacMagics; }
    // The first Finder type code, "????" when the type has none: the type code that files made
    // by the file manager carry.
    FileTypeMacMagic getMacMagic() const { return m_collMacMagics.empty() ? 0x3F3F3F3F : m_collMacMagics[0]; }

private:
    friend class FileTypeManager;

    std::string m_strName;
    std::string m_strPluralName;
    FileTypeGroupDescr* m_pGroup;
    std::vector<std::string> m_collExtensions;
    std::vector<FileTypeMacMagic> m_collMacMagics;
};

class FileTypeGroupDescr {
public:
    FileTypeGroupDescr(const std::string& name, const std::string& pluralName)
        : m_strName(name), m_strPluralName(pluralName)
    {
    }

    const std::string& getName() const { return m_strName; }
    const std::string& getPluralName() const { return m_strPluralName; }
    const std::vector<const FileTypeDescr*>& getTypes() const { return m_collTypes; }
    bool contains(const FileTypeDescr* type) const;

private:
    friend class FileTypeManager;

    std::string m_strName;
    std::string m_strPluralName;
    std::vector<const FileTypeDescr*> m_collTypes;
};

} // namespace Orvo::Vosk
