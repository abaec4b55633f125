#pragma once
// AcceleratorManager: the application's table of keyboard shortcuts, from accelerator key (the
// framework key code combined with the modifier bits, eModifierKey) to command id. The windows'
// key-shortcut path asks it for the command of a pressed key. Main thread only.
#include <map>
#include <memory>

namespace Orvo::Mirra {

class AcceleratorManagerImpl {
public:
    virtual ~AcceleratorManagerImpl() = default;
    // Inserts the entry, or overwrites the command of an existing key.
    virtual void add(unsigned key, int command) = 0;
    virtual void removeAll() = 0;
    // The command of `key`; else the command of the same key on the main keyboard (bits 17 to 23
    // cleared, which drops the keypad bit); else 0.
    virtual int getCommand(unsigned key) = 0;
};

class AcceleratorManagerImplMap : public AcceleratorManagerImpl {
public:
    void add(unsigned key, int command) override;
    void removeAll() override;
    int getCommand(unsigned key) override;

private:
    std::map<unsigned, int> m_map;
};

class AcceleratorManager {
public:
    AcceleratorManager();

    void add(unsigned key, int command) { m_pImpl->add(key, command); }
    void removeAll() { m_pImpl->removeAll(); }
    int getCommand(unsigned key) { return m_pImpl->getCommand(key); }

private:
    std::unique_ptr<AcceleratorManagerImpl> m_pImpl;
};

} // namespace Orvo::Mirra
