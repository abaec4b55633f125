#pragma once
// IStorage: a byte storage that reads, writes and seeks raw bytes, with a small state machine.
//
// States: 0 closed, 1 good, 2 end of file, 3 error. Storages refuse reads and writes (answer 0) in
// states 0 and 3; a failed operation answers false or 0 and sets the state, and nothing throws or
// logs. A storage belongs to one thread at a time and holds no locks of its own.
#include <cstddef>
#include <cstdint>

namespace Orvo::Vosk {

class IStorage {
public:
    enum eAccessMode : int { eAccessNone = 0, eAccessRead = 1, eAccessWrite = 2, eAccessReadWrite = 3 };
    // Seek origins as stdio's whence; storages ignore other values as each one says.
    enum eSeekMode : int { eSeekSet = 0, eSeekCur = 1, eSeekEnd = 2 };
    enum eLockingMode : int { eLockNone = 0, eLockExclusiveNoWait = 1, eLockExclusiveWait = 2 };
    enum eState : int { eStateClosed = 0, eStateGood = 1, eStateEndOfFile = 2, eStateError = 3 };

    IStorage() = default;
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;

    virtual ~IStorage();
    virtual bool isOpen() const { return m_iState != eStateClosed; }
    // Up to `n` bytes into `dst`; answers the count read.
    virtual size_t read(void* dst, size_t n) = 0;
    // Up to `n` bytes from `src`; answers the count written.
    virtual size_t write(const void* src, size_t n) = 0;
    // The 64-bit position narrowed to 32 bits.
    virtual int getPos() const { return static_cast<int>(getPos64()); }
    // The position, or -1 when there is none.
    virtual int64_t getPos64() const = 0;
    // seek64 with `off` sign-extended.
    virtual void seek(int off, eSeekMode mode) { seek64(off, mode); }
    virtual void seek64(int64_t off, eSeekMode mode) = 0;

    eAccessMode getAccessMode() const { return m_eAccessMode; }
    int getState() const { return m_iState; }
    // Puts the storage into the error state: for readers that find, through this interface, that
    // the storage's bytes cannot be used (the container parser).
    void setErrorState() { m_iState = eStateError; }

protected:
    bool canTransfer() const { return m_iState == eStateGood || m_iState == eStateEndOfFile; }

    eAccessMode m_eAccessMode = eAccessNone;
    // Position queries may find an error; they are const but set the state.
    mutable int m_iState = eStateClosed;
};

} // namespace Orvo::Vosk
