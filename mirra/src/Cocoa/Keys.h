#pragma once
// DETAIL::Keys: the framework key codes of the platform's virtual key codes. The fixed keys
// (Escape, cursor and function keys, digits, the keypad) have their own table entries; letter and
// punctuation keys take the character the current keyboard layout gives them, capitalised, read
// once by init (the framework's start-up calls it; the key conversion calls it too when nothing
// did). A later change of layout does not change the tables. Main thread.
#include <map>

namespace Orvo::Mirra::DETAIL {

class Keys {
public:
    // Fills the tables; true. A second call changes nothing.
    static bool init();
    // Forgets the tables (the framework's shut-down): the next init reads the layout again.
    static void deInit();
    // The key code of a virtual key (up to 255) and its layout-independent scan code.
    static unsigned macOSToMirra(unsigned virtualKey, unsigned& scan);
    static bool isInitialised() { return s_bInit; }

    static unsigned s_VKeyToMirra[256];
    static unsigned s_VKeyToMirraScan[256];
    static std::map<unsigned, unsigned> s_MirraToVKey;

private:
    static bool s_bInit;
};

} // namespace Orvo::Mirra::DETAIL
