#pragma once
// NSStringRef: owns one NSString (or nil) and releases it when it goes or is replaced. Not copyable.
#include <string>

struct NSString;

namespace Orvo::Vosk {

class NSStringRef {
public:
    NSStringRef() noexcept = default;
    ~NSStringRef();
    NSStringRef(const NSStringRef&) = delete;
    NSStringRef& operator=(const NSStringRef&) = delete;

    // A new NSString (owned by the caller) of the UTF-8 text, invalid sequences dropped. Null or
    // empty text gives an empty NSString when `emptyIfNone` is set, else nil.
    static NSString* str2NSString(const char* text, bool emptyIfNone);
    static NSString* str2NSString(const std::string& text, bool emptyIfNone);

    // Releases the held string and holds str2NSString(text, emptyIfNone).
    void createWith(const char* text, bool emptyIfNone);
    void createWith(const std::string& text, bool emptyIfNone);
    // Holds `s` instead of the held string (released), retaining it when `retain` is set. Nothing
    // happens when `s` is the held string.
    void assign(NSString* s, bool retain);

    NSString* get() const noexcept { return m_pString; }

private:
    NSString* m_pString = nullptr;
};

} // namespace Orvo::Vosk
