// SPDX-License-Identifier: MIT
#include "gzipreader.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace lumivex {

namespace {

// Size of the buffer that `source` refills whenever deflate has used all of the previous chunk.
constexpr std::size_t InputBytes = 32 * 1024;
// Fast and still small: the text repeats its names and labels line after line.
constexpr int Level = 1;
// 15 bits of window, and 16 more: a gzip header and trailer, not zlib's.
constexpr int GzipWindowBits = 15 + 16;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// ASCII comparison that ignores case: "GZip" equals "gzip".
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

GzipReader::GzipReader(Source source) : source_(std::move(source)), input_(InputBytes) {
    // Memory level 8 with the default strategy; stream_ is zero-initialised, so zlib uses its own
    // allocators.
    if (deflateInit2(&stream_, Level, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2: out of memory");
    }
}

GzipReader::~GzipReader() {
    deflateEnd(&stream_);
}

std::size_t GzipReader::read(char* buffer, std::size_t size) {
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    // Capped at 2^30 bytes so the count fits in zlib's uInt.
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1U << 30));
    const uInt room = stream_.avail_out;
    // Refills input only when it is drained. Once `source` returns 0, every deflate call uses
    // Z_FINISH until Z_STREAM_END. Z_BUF_ERROR only means no progress this call and is not a
    // failure. After the stream ends, each read returns 0.
    while (stream_.avail_out > 0 && !finished_) {
        if (stream_.avail_in == 0 && !inputEnded_) {
            const std::size_t got = source_(input_.data(), input_.size());
            inputEnded_ = got == 0;
            stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
            stream_.avail_in = static_cast<uInt>(got);
        }
        const int result = deflate(&stream_, inputEnded_ ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            finished_ = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            throw std::runtime_error("deflate failed: " + std::to_string(result));
        }
    }
    return room - stream_.avail_out;
}

// Only a coding named gzip counts; "*" does not. The first gzip item decides. Examples: "br, GZIP"
// is true, "gzip;q=0.0" is false, and an empty header is false.
bool acceptsGzip(std::string_view acceptEncoding) {
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = trimmed(item.substr(0, semicolon));
        if (!sameLetters(coding, "gzip")) {
            continue;
        }
        if (semicolon == std::string_view::npos) {
            return true;
        }
        // "q=0", "q=0.0", "q=0.000" refuse it; any other weight accepts it.
        const std::string_view weight = trimmed(item.substr(semicolon + 1));
        // A parameter that is not a q weight, such as "gzip;level=1", still accepts gzip.
        if (!(weight.size() >= 3 && (weight[0] == 'q' || weight[0] == 'Q') && weight[1] == '=')) {
            return true;
        }
        const std::string_view value = weight.substr(2);
        return !std::all_of(value.begin(), value.end(), [](char c) { return c == '0' || c == '.'; });
    }
    return false;
}

}  // namespace lumivex
