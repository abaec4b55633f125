#pragma once
// StartupManager: the control panel's start-up settings: starting hidden, showing tooltips and
// starting at login. The first two are booleans of the per-user preferences domain <maker
// prefix>ControlPanel ("StartMinimized", default false; "ShowTooltips", default true); starting at
// login is the presence of a login item that resolves to the application's bundle.
//
// One instance per process (get()), made on first use, destroyed at exit. When the bundle, the
// login items or the preferences domain are not available the setters do nothing and each getter
// answers its default (getAutostart false), except that the stored preferences are still read from
// a folder that takes no new file, and that the login item needs only the bundle and the login
// items (a login item that cannot be added or removed is said by them). Main thread only.
#include <Vosk/Registry2.h>

class StartupManager {
public:
    static StartupManager& get();

    StartupManager(const StartupManager&) = delete;
    StartupManager& operator=(const StartupManager&) = delete;

    bool getStartMinimized() const;
    // Stores the value and writes the domain to disk at once.
    void setStartMinimized(bool startMinimized);
    bool getShowTooltips() const;
    void setShowTooltips(bool showTooltips);
    // Whether a login item resolves to the bundle.
    bool getAutostart() const;
    // Appends a login item for the bundle that starts it hidden, or removes the first one that
    // resolves to it; nothing when the state is already the one asked for.
    void setAutostart(bool autostart);

    // The preferences domain: the maker's reverse-domain prefix followed by "ControlPanel".
    static std::string domain();

private:
    StartupManager();
    ~StartupManager();

    bool m_bValid = false;      // the preferences can be kept
    bool m_bLoginItems = false; // the bundle and the login items are there
    Orvo::Vosk::Registry2::tKey m_key;
};
