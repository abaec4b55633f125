/*
 * Reads style sheets from files, streams and strings and gathers their rules, constants and errors
 * in one parser object. A file is opened as a stream, a stream is read into a buffer, and a buffer
 * or string is parsed by a new StyleGrammar, whose actions call back here to add rules, look up
 * constants and process imports. An import takes the same path while the outer text is still being
 * parsed, so the current file and the encoding are saved and restored around it.
 */
#include "Vela/StyleParser2.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <Vosk/FileStream.h>
#include <Vosk/StringUtil.h>

#include "Vela/StyleGrammar.h"
#include "Vela/StyleSheet.h"
#include "Vela/StyleSheetErrorsLogSource.h"
#include "Vela/StyleSheetSource.h"

namespace Orvo::Vela {

const char* const StyleParser2::s_stringSourceName = "(StyleParser2::processString)";

namespace {

// Byte lengths of the byte order marks that checkBOM recognizes; processBuffer skips that many
// bytes.
const std::map<StyleParser2::eEncoding, std::size_t>& encodingOffsets()
{
    static const std::map<StyleParser2::eEncoding, std::size_t> s_collEncodingOffsets = {
        {StyleParser2::eEncodingNone, 0},    {StyleParser2::eEncodingUTF8, 3},
        {StyleParser2::eEncodingUTF16BE, 2}, {StyleParser2::eEncodingUTF16LE, 2},
        {StyleParser2::eEncodingUTF32BE, 4}, {StyleParser2::eEncodingUTF32LE, 4},
    };
    return s_collEncodingOffsets;
}

// The name under which the style-sheet source knows a colon-form name: in colon form a '/'
// stands for a ':' in the file's own name.
std::string sourceNameOf(const std::string& colonName)
{
    std::string name = colonName;
    std::replace(name.begin(), name.end(), '/', ':');
    return name;
}

} // namespace

StyleParser2::StyleParser2(StyleSheet* target) : m_pTarget(target) {}

// A name with a subpath is opened inside its container, any other name directly. m_currentFile
// changes only when the storage has proved usable, so a failed open leaves it alone.
bool StyleParser2::processFile(const Vosk::FileName& file)
{
    Vosk::FileStream stream;
    if (file.getMode() == Vosk::FileName::eModeFile && !file.getSubpath().empty()) {
        if (stream.getContainerItemStorage().open(file, Vosk::IStorage::eAccessRead,
                                                  Vosk::IStorage::eLockNone))
            stream.setStorage(&stream.getContainerItemStorage());
    } else {
        stream.getFileStorage().open(file, Vosk::IStorage::eAccessRead, Vosk::IStorage::eLockNone);
    }
    Vosk::IStorage* storage = stream.getStorage();
    if (!storage || (storage->getState() != Vosk::IStorage::eStateGood &&
                     storage->getState() != Vosk::IStorage::eStateEndOfFile))
        return false;
    m_currentFile = file;
    return processStream(stream, Vosk::StringUtil::toAscii(file.getName() + file.getExtension()));
}

bool StyleParser2::processStream(Vosk::Stream& stream, const std::string& sourceName)
{
    Vosk::IStorage* storage = stream.getStorage();
    if (!storage || !storage->isOpen())
        return false;
    storage->seek64(0, Vosk::IStorage::eSeekEnd);
    int64_t size = storage->getPos64();
    storage->seek64(0, Vosk::IStorage::eSeekSet);
    // Parse what arrives, in chunks: a storage may deliver fewer bytes than it reported (and the
    // report may exceed 32 bits), so the report only bounds the reading, as does the cap: one byte
    // past it is enough to refuse the sheet.
    const std::size_t expected =
        size > 0 ? static_cast<std::size_t>(std::min<int64_t>(size, int64_t(kMaxStreamBytes) + 1)) : 0;
    constexpr std::size_t kChunk = 64 * 1024;
    std::string buffer;
    // Reserves 1 MiB at most, so that a wrong size report does not cost memory up front.
    buffer.reserve(std::min(expected, std::size_t(16) * kChunk));
    std::size_t received = 0;
    while (received < expected) {
        // For a reported 100000 bytes the first round asks for 65536 and the second for 34464.
        // After a short read, the next round continues right behind what has arrived.
        buffer.resize(received + std::min(kChunk, expected - received));
        std::size_t n = stream.readRaw(&buffer[received], buffer.size() - received);
        if (n == 0)
            break;
        received += n;
    }
    buffer.resize(received);
    if (received > kMaxStreamBytes) {
        const std::string name = m_currentFile.getFull().empty() ? sourceName : m_currentFile.getFull();
        StyleSheetErrorsLogSource::log(fmt::format(
            "Stylesheet error: {0} is larger than {1} MiB: it is not read", name, kMaxStreamBytes >> 20));
        return false;
    }
    checkBOM(buffer);
    noteStartingSheet(sourceName);
    return processBuffer(buffer, sourceName);
}

// Four bytes are required because the UTF-32 marks are that long. FF FE begins both little-endian
// marks, so the next two bytes decide: 00 00 means UTF-32, anything else UTF-16.
void StyleParser2::checkBOM(const std::string& buffer)
{
    m_eEncoding = eEncodingNone;
    if (buffer.size() < 4)
        return;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer.data());
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        m_eEncoding = eEncodingUTF8;
    else if (b[0] == 0xFE && b[1] == 0xFF)
        m_eEncoding = eEncodingUTF16BE;
    else if (b[0] == 0xFF && b[1] == 0xFE)
        m_eEncoding = (b[2] == 0 && b[3] == 0) ? eEncodingUTF32LE : eEncodingUTF16LE;
    else if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)
        m_eEncoding = eEncodingUTF32BE;
}

bool StyleParser2::processBuffer(const std::string& buffer, const std::string& sourceName)
{
    // Relies on the order of the enum, in which the UTF-16 and UTF-32 values have to come after
    // "none" and UTF-8.
    if (m_eEncoding >= eEncodingUTF16BE) {
        addErrorMessage(m_currentFile.getFull(), 0, "Unsupported buffer encoding");
        return false;
    }
    std::size_t offset = std::min(encodingOffsets().at(m_eEncoding), buffer.size());
    return parseText(buffer.data() + offset, buffer.data() + buffer.size(), sourceName);
}

bool StyleParser2::processString(const std::string& text)
{
    return parseText(text.data(), text.data() + text.size(), s_stringSourceName);
}

// Ends the text at the first NUL, whereas the std::string form passes on its full length. A null
// pointer is not handed to memchr.
bool StyleParser2::processString(Vosk::CharSequence text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const void* nul = begin ? std::memchr(begin, '\0', text.size()) : nullptr;
    if (nul)
        end = static_cast<const char*>(nul);
    return parseText(begin, end, s_stringSourceName);
}

// Each text gets its own grammar and with it its own line count, while the results collect in this
// parser. m_iDepth is above zero during the parse, which is how noteStartingSheet tells an import
// from the outermost sheet.
bool StyleParser2::parseText(const char* begin, const char* end, const std::string& sourceName)
{
    ++m_iDepth;
    StyleGrammar grammar(this, sourceName);
    bool parsed = grammar.parse(begin, end);
    --m_iDepth;
    return parsed;
}

// Has to run before the parse: the outermost sheet is not entered in m_collImportedFiles, so
// processImport needs this key to notice an import that leads back to it. Without a current file,
// the source name goes through FileName to get the form that import keys have.
void StyleParser2::noteStartingSheet(const std::string& sourceName)
{
    if (m_iDepth != 0)
        return;
    m_strStartingKey = m_currentFile.getFull();
    if (m_strStartingKey.empty() && !sourceName.empty())
        m_strStartingKey = Vosk::FileName(sourceName).getFull();
}

void StyleParser2::addRule(const tRule& rule)
{
    m_collRules.push_back(rule);
}

// The first definition stays, and a later one is reported and dropped. This also holds between a
// sheet and its imports, which share one table.
void StyleParser2::addConstant(uint32_t line, const tConstant& constant)
{
    if (m_collConstants.count(constant.name)) {
        addErrorMessage(line, fmt::sprintf("PARSER ERROR at line %d: constant already defined", line));
        return;
    }
    m_collConstants.emplace(constant.name, constant.value);
}

// Finds only what has been defined earlier in reading order. An unknown name is reported and
// replaced by the integer 0, so the parse can go on.
StyleParser2::tPropertyValue StyleParser2::getConstValue(const std::string& name, uint32_t line)
{
    auto found = m_collConstants.find(name);
    if (found != m_collConstants.end())
        return found->second;
    addErrorMessage(line, fmt::sprintf("PARSER ERROR at line %d: use of undefined constant ", line) + name);
    tPropertyValue zero;
    zero.value = Property::makeValue<Property::eInt>(0);
    return zero;
}

// An incomplete name is opened through the target's source or, without a target, relative to the
// directory of the importing sheet. Errors are filed under the importing sheet, since the line
// belongs to it.
void StyleParser2::processImport(uint32_t line, const std::string& url)
{
    const Vosk::FileName saved = m_currentFile;
    const eEncoding savedEncoding = m_eEncoding;

    m_currentFile.setFull(url);
    const bool viaSource = m_currentFile.isIncomplete() && m_pTarget;
    if (m_currentFile.isIncomplete() && !m_pTarget)
        m_currentFile.setPath(saved.getVolume() + saved.getDirectory(), Vosk::FileName::eIncludesVolume);
    // The key is the name as resolved, so that a sheet reached by another spelling is still known.
    const std::string key = m_currentFile.getFull();
    // The key is inserted before the sheet is read, so an import that leads back to it from inside
    // is caught. It stays there after a success, so importing the same sheet a second time is
    // refused too.
    if (key == m_strStartingKey || !m_collImportedFiles.insert(key).second) {
        addErrorMessage(saved.getFull(), line,
                        fmt::sprintf("PARSER ERROR at line %d: recursive import of stylesheet ", line) + key);
    } else {
        bool parsed = false;
        if (viaSource) {
            std::unique_ptr<Vosk::Stream> stream = m_pTarget->getSource().openStyleSheet(sourceNameOf(url));
            parsed = stream && processStream(*stream, url);
        } else {
            parsed = processFile(m_currentFile);
        }
        if (!parsed) {
            addErrorMessage(saved.getFull(), line,
                            fmt::sprintf("PARSER ERROR at line %d: Failed to import stylesheet ", line) +
                                m_currentFile.getFull());
            // Forgets the failed sheet, so that a later import of it is tried again and not
            // refused as recursive.
            m_collImportedFiles.erase(key);
        }
    }

    m_currentFile = saved;
    m_eEncoding = savedEncoding;
}

void StyleParser2::addErrorMessage(uint32_t line, const std::string& message)
{
    addErrorMessage(m_currentFile.getFull(), line, message);
}

void StyleParser2::addErrorMessage(const std::string& file, uint32_t line, const std::string& message)
{
    m_collErrors[file].emplace(line, message);
    StyleSheetErrorsLogSource::log(fmt::format("Stylesheet error: {0}:{1} - {2}", file, line, message));
}

} // namespace Orvo::Vela
