#pragma once
// Clipboard formats: values of one kind that turn into pasteboard items and back. A format is a
// plain value that a caller creates, fills or reads and destroys; its handle is shared.
//
// - TextClipBoardFormat: text as UTF-16 units, one item.
// - FileListClipBoardFormat: files as file URLs, one item each.
// - InternalClipBoardFormat: the address of the application's drag data and of its source window.
//   Those are raw pointers into this process: the format's type is a name of its own that only
//   this process knows, the pasteboards it is written to never leave the process, and an item of
//   any other length than the two pointers is refused.
// Main thread only.
#include <Mirra/ClipBoardFormatHandle.h>

#include <Vosk/FileName.h>

#include <CoreFoundation/CFData.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo::Mirra {

class DragDropData;
class WindowBase;

class ClipBoardFormat {
public:
    explicit ClipBoardFormat(const ClipBoardFormatHandle* handle) : m_pHandle(handle) {}
    virtual ~ClipBoardFormat();

    // Told the number of pasteboard items before reading; nothing by default.
    virtual void notifyNumItems(unsigned long count);
    // Takes the data of one item; false when it cannot be used.
    virtual bool addRawData(const uint8_t* bytes, long length) = 0;
    // Appends one data object per item to write (the caller releases them).
    virtual void writeOSData(std::vector<CFDataRef>& out) const = 0;
    // Whether reading takes every item; false by default (only the first usable one).
    virtual bool canHoldMultipleItems() const;

    const ClipBoardFormatHandle* getHandle() const { return m_pHandle; }

private:
    const ClipBoardFormatHandle* m_pHandle;
};

// A format whose value is one block of bytes.
class RawDataClipBoardFormat : public ClipBoardFormat {
public:
    using ClipBoardFormat::ClipBoardFormat;

    bool addRawData(const uint8_t* bytes, long length) override;
    // One data object of getRawDataSize() bytes that writeRawData fills.
    void writeOSData(std::vector<CFDataRef>& out) const override;

    virtual bool readRawData(const uint8_t* bytes, unsigned long length) = 0;
    virtual void writeRawData(uint8_t* destination) const = 0;
    virtual unsigned long getRawDataSize() const = 0;
};

class TextClipBoardFormat : public RawDataClipBoardFormat {
public:
    TextClipBoardFormat();

    // The units up to length / 2 or the first 0 unit replace the text, then fixupReadRawData.
    // Always true.
    bool readRawData(const uint8_t* bytes, unsigned long length) override;
    // The units in host order, without a terminating 0.
    void writeRawData(uint8_t* destination) const override;
    unsigned long getRawDataSize() const override;

    // The text as UTF-8.
    std::string getValue() const;
    // The UTF-8 text, code points that are not valid skipped.
    void setValue(const std::string& text);
    const std::u16string& getUnits() const { return m_strText; }

    // Every CR LF becomes CR; then a leading U+FEFF is removed.
    void fixupReadRawData();

private:
    std::u16string m_strText;
};

class InternalClipBoardFormat : public RawDataClipBoardFormat {
public:
    InternalClipBoardFormat(DragDropData* data = nullptr, WindowBase* window = nullptr);

    // The format's own type "orvo.application.internalclipboardformat.<address>", made on first use.
    static const ClipBoardFormatHandle& FormatHandle();

    // The two pointers; false, and nothing changed, unless length is exactly their size.
    bool readRawData(const uint8_t* bytes, unsigned long length) override;
    void writeRawData(uint8_t* destination) const override;
    unsigned long getRawDataSize() const override;

    DragDropData* getDragDropData() const { return m_pData; }
    WindowBase* getSourceWindow() const { return m_pWindow; }

private:
    DragDropData* m_pData;
    WindowBase* m_pWindow;
};

class FileListClipBoardFormat : public ClipBoardFormat {
public:
    FileListClipBoardFormat();
    explicit FileListClipBoardFormat(std::vector<Vosk::FileName> names);

    void notifyNumItems(unsigned long count) override;
    // A file URL's text: its file name is appended with its file type determined. An item that is
    // no usable file URL is skipped. Always true.
    bool addRawData(const uint8_t* bytes, long length) override;
    // The text of each name's file URL.
    void writeOSData(std::vector<CFDataRef>& out) const override;
    bool canHoldMultipleItems() const override;

    const std::vector<Vosk::FileName>& getFileNames() const { return m_collNames; }

private:
    std::vector<Vosk::FileName> m_collNames;
};

} // namespace Orvo::Mirra
