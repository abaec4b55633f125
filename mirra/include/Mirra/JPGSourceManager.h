#pragma once
// JPGSourceManager: libjpeg's data source over a stream, through a buffer of BufferSize bytes.
//
// fillInputBuffer reads up to BufferSize bytes with Stream::readRaw; when none arrive it answers
// false, which libjpeg takes for a suspended source: the header read, the start and the scanline
// reads then report that they could not finish, so a file that ends early is refused rather than
// decoded with invented data. skipInputData consumes what the buffer holds and seeks the storage
// forward by the rest. libjpeg calls these on the thread that decodes; the stream must outlive
// the decompressor's use of the manager.
#include <Vosk/IStorage.h>
#include <Vosk/Stream.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace Orvo::Mirra {

template <size_t BufferSize> struct JPGSourceManager {
    jpeg_source_mgr m_manager; // first: libjpeg's pointer to it is a pointer to this record
    Vosk::Stream* m_pStream;
    JOCTET m_buffer[BufferSize];

    explicit JPGSourceManager(Vosk::Stream& stream) : m_manager(), m_pStream(&stream)
    {
        m_manager.init_source = initSource;
        m_manager.fill_input_buffer = fillInputBuffer;
        m_manager.skip_input_data = skipInputData;
        m_manager.resync_to_restart = jpeg_resync_to_restart;
        m_manager.term_source = jpg_term_source;
        m_manager.next_input_byte = m_buffer;
        m_manager.bytes_in_buffer = 0;
    }
    JPGSourceManager(const JPGSourceManager&) = delete;
    JPGSourceManager& operator=(const JPGSourceManager&) = delete;

    void install(jpeg_decompress_struct& decompressor) { decompressor.src = &m_manager; }

    static JPGSourceManager* self(j_decompress_ptr info)
    {
        return reinterpret_cast<JPGSourceManager*>(info->src);
    }

    static void initSource(j_decompress_ptr info)
    {
        JPGSourceManager* source = self(info);
        source->m_manager.next_input_byte = source->m_buffer;
        source->m_manager.bytes_in_buffer = 0;
    }

    static boolean fillInputBuffer(j_decompress_ptr info)
    {
        JPGSourceManager* source = self(info);
        const size_t got = source->m_pStream->readRaw(source->m_buffer, BufferSize);
        if (got == 0)
            return FALSE;
        source->m_manager.next_input_byte = source->m_buffer;
        source->m_manager.bytes_in_buffer = got;
        return TRUE;
    }

    static void skipInputData(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        JPGSourceManager* source = self(info);
        size_t n = size_t(count);
        const size_t buffered = source->m_manager.bytes_in_buffer < n ? source->m_manager.bytes_in_buffer : n;
        source->m_manager.next_input_byte += buffered;
        source->m_manager.bytes_in_buffer -= buffered;
        n -= buffered;
        if (n != 0)
            if (Vosk::IStorage* storage = source->m_pStream->getStorage())
                storage->seek64(int64_t(n), Vosk::IStorage::eSeekCur);
    }

    static void jpg_term_source(j_decompress_ptr /*info*/) {}
};

} // namespace Orvo::Mirra
