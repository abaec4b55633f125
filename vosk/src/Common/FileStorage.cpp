#include "Vosk/FileStorage.h"

#include "Common/RegularFile.h"
#include "Vosk/FileManager.h"
#include "Vosk/MappedFile.h"

#include <sys/file.h>
#include <sys/stat.h>

namespace Orvo::Vosk {

FileStorage::~FileStorage()
{
    close();
}

int64_t FileStorage::sizeOfOpenFile() const
{
    struct stat info;
    const int fd = m_pFile ? fileno(m_pFile) : -1;
    if (fd < 0 || fstat(fd, &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_size);
}

bool FileStorage::open(const FileName& name, eAccessMode mode, eLockingMode lock)
{
    if (isOpen())
        close();
    const char* how;
    switch (mode) {
    case eAccessRead:
        how = "rb";
        break;
    case eAccessWrite:
        if (name.getMode() != FileName::eModeFile || !name.getType())
            return false;
        FileManager::createFile(name);
        how = "wb";
        break;
    case eAccessReadWrite:
        FileManager::createFile(name);
        how = "r+b";
        break;
    default:
        return false;
    }
    // Reading takes regular files only and never waits on a FIFO or a device at the name.
    const std::string path = name.getSystemPath(true, true);
    m_pFile = mode == eAccessRead ? openRegularFileStream(path) : std::fopen(path.c_str(), how);
    if (!m_pFile) {
        m_iState = eStateError;
        return false;
    }
    if (lock == eLockExclusiveWait || lock == eLockExclusiveNoWait) {
        const int fd = fileno(m_pFile);
        if (fd < 0 || flock(fd, lock == eLockExclusiveWait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            std::fclose(m_pFile);
            m_pFile = nullptr;
            m_iState = eStateError;
            return false;
        }
    }
    m_bLocked = lock != eLockNone;
    m_eAccessMode = mode;
    m_iState = eStateGood;
    m_name = name;
    // The size comes from the open file itself: asking the file manager by name would open a
    // container for a name with a container sub-path, which opens this storage again.
    m_iSize = sizeOfOpenFile();
    return true;
}

void FileStorage::close()
{
    if (!m_pFile)
        return;
    if (m_bLocked) {
        std::fflush(m_pFile);
        const int fd = fileno(m_pFile);
        if (fd >= 0)
            flock(fd, LOCK_UN | LOCK_NB);
    }
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_eAccessMode = eAccessNone;
    m_iState = eStateClosed;
    m_iSize = 0;
    m_name.clear();
    m_bLocked = false;
}

size_t FileStorage::read(void* dst, size_t n)
{
    if (!m_pFile || !canTransfer())
        return 0;
    const size_t got = std::fread(dst, 1, n, m_pFile);
    if (got < n) {
        m_iState = eStateError;
        return got;
    }
    if (std::feof(m_pFile))
        m_iState = eStateEndOfFile;
    return n;
}

size_t FileStorage::write(const void* src, size_t n)
{
    if (!m_pFile || !canTransfer())
        return 0;
    if (std::fwrite(src, 1, n, m_pFile) < n) {
        m_iState = eStateError;
        return 0;
    }
    m_iState = eStateGood;
    return n;
}

int64_t FileStorage::getPos64() const
{
    if (!m_pFile)
        return -1;
    const off_t pos = ftello(m_pFile);
    if (pos < 0) {
        m_iState = eStateError;
        return -1;
    }
    return static_cast<int64_t>(pos);
}

void FileStorage::seek64(int64_t off, eSeekMode mode)
{
    if (!m_pFile || mode < eSeekSet || mode > eSeekEnd)
        return;
    if (mode == eSeekCur && !canTransfer())
        return;
    const int whence = mode == eSeekSet ? SEEK_SET : mode == eSeekCur ? SEEK_CUR : SEEK_END;
    if (fseeko(m_pFile, static_cast<off_t>(off), whence) != 0) {
        m_iState = eStateError;
        return;
    }
    if (m_iState == eStateClosed || m_iState == eStateError)
        m_iState = eStateGood;
}

std::shared_ptr<const MappedFile> FileStorage::map(size_t maxBytes, bool* tooLarge) const
{
    if (tooLarge)
        *tooLarge = false;
    if (!m_pFile || m_eAccessMode != eAccessRead)
        return nullptr;
    return MappedFile::map(fileno(m_pFile), maxBytes, tooLarge);
}

bool FileStorage::flush()
{
    if (!m_pFile || std::fflush(m_pFile) != 0)
        return false;
    m_iSize = sizeOfOpenFile();
    return true;
}

} // namespace Orvo::Vosk
