// FileName: construction, copying and the rules that split a colon path by its text.
#include "Vosk/FileName.h"

namespace Orvo::Vosk {

FileName::FileName() = default;

FileName::FileName(const std::string& full) : m_strFull(full)
{
    init(true);
}

FileName::FileName(const boost::filesystem::path& p)
{
    const std::string& posix = p.string();
    m_strFull = POSIX2HFSPath(reinterpret_cast<const unsigned char*>(posix.c_str()));
    if (!posix.empty() && posix.back() == '/' && !m_strFull.empty() && m_strFull.back() != DIR_SEPARATOR)
        m_strFull += DIR_SEPARATOR;
    init(true);
}

FileName::FileName(const FileName& other)
    : m_strFull(other.m_strFull), m_strVolume(other.m_strVolume), m_strDirectory(other.m_strDirectory),
      m_strName(other.m_strName), m_strExtension(other.m_strExtension), m_strSubpath(other.m_strSubpath),
      m_pType(other.m_pType), m_eMode(other.m_eMode),
      m_pAliasOrigin(other.m_pAliasOrigin ? new FileName(*other.m_pAliasOrigin) : nullptr),
      m_bIncomplete(other.m_bIncomplete), m_bBundle(other.m_bBundle)
{
}

FileName& FileName::operator=(const FileName& other)
{
    if (this == &other)
        return *this;
    FileName* origin = other.m_pAliasOrigin ? new FileName(*other.m_pAliasOrigin) : nullptr;
    delete m_pAliasOrigin;
    m_pAliasOrigin = origin;
    m_strFull = other.m_strFull;
    m_strVolume = other.m_strVolume;
    m_strDirectory = other.m_strDirectory;
    m_strName = other.m_strName;
    m_strExtension = other.m_strExtension;
    m_strSubpath = other.m_strSubpath;
    m_pType = other.m_pType;
    m_eMode = other.m_eMode;
    m_bIncomplete = other.m_bIncomplete;
    m_bBundle = other.m_bBundle;
    return *this;
}

FileName::~FileName()
{
    delete m_pAliasOrigin;
}

bool FileName::setFull(const std::string& full)
{
    m_eMode = eModeUnset;
    m_strFull = full;
    return init(true);
}

bool FileName::setPath(const std::string& dir, eWithVolume withVolume)
{
    if (m_eMode == eModeUnset || m_eMode == eModeVolume)
        m_eMode = eModeDirectory;
    std::string folder = dir;
    if (folder.empty() || folder.back() != DIR_SEPARATOR)
        folder += DIR_SEPARATOR;
    if (withVolume == eWithoutVolume)
        folder = m_strVolume + folder;
    m_strFull = folder + m_strName + m_strExtension;
    m_strSubpath.clear();
    return init(true);
}

void FileName::clear()
{
    m_strFull.clear();
    m_strVolume.clear();
    m_strDirectory.clear();
    m_strName.clear();
    m_strExtension.clear();
    m_strSubpath.clear();
    m_pType = nullptr;
    m_eMode = eModeUnset;
    m_bIncomplete = false;
    delete m_pAliasOrigin;
    m_pAliasOrigin = nullptr;
}

bool FileName::setType(const FileTypeDescr* type)
{
    bool changed = type != m_pType;
    m_pType = type;
    return changed;
}

std::string FileName::getFilesystemPath() const
{
    return getSystemPath(true, true);
}

void FileName::stripSubpath(std::string& path, std::string& subpath)
{
    subpath.clear();
    size_t lastColon = path.rfind(DIR_SEPARATOR);
    size_t open = path.find('<', lastColon == std::string::npos ? 0 : lastColon + 1);
    if (open == std::string::npos)
        return;
    subpath = path.substr(open);
    path.erase(open);
}

FileName::eMode splitPath(const std::string& full, FileName::eMode kind, std::string& volume,
                          std::string& directory, std::string& name, std::string& extension)
{
    volume.clear();
    directory.clear();
    name.clear();
    extension.clear();
    const char sep = FileName::DIR_SEPARATOR;
    std::string text = full;
    if (!text.empty() && text.front() == sep && text.back() == sep) {
        directory = text;
    } else {
        size_t first = text.find(sep);
        bool noVolume = kind != FileName::eModeVolume && first == std::string::npos;
        if (!noVolume) {
            // Without a ':' (kind volume) the whole text is the volume.
            volume = text.substr(0, first);
            text.erase(0, first == std::string::npos ? text.size() : first);
        }
        if (!text.empty() && text.back() == sep) {
            directory = text;
        } else {
            size_t last = text.rfind(sep);
            if (last != std::string::npos) {
                directory = text.substr(0, last + 1);
                text.erase(0, last + 1);
            }
            name = text;
        }
    }
    if (!directory.empty() && directory.back() != sep)
        directory += sep;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        extension = name.substr(dot);
        name.erase(dot);
    }
    if (!name.empty())
        return FileName::eModeFile;
    if (!directory.empty())
        return FileName::eModeDirectory;
    if (!volume.empty())
        return FileName::eModeVolume;
    return FileName::eModeUnset;
}

} // namespace Orvo::Vosk
