// SPDX-License-Identifier: MIT
// A scrape's text in gzip (zlib), deflated a piece at a time as the web
// server asks for it, for a client that accepts it: Prometheus does, and the
// text of thousands of devices shrinks about tenfold.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace lumivex {

class GzipReader {
public:
    // `source` copies the next bytes of the plain text into its buffer, at
    // most its size, and returns how many: 0 at the end.
    using Source = std::function<std::size_t(char*, std::size_t)>;
    explicit GzipReader(Source source);
    ~GzipReader();
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    // Copies the next bytes of the gzip stream into `buffer`, at most `size`;
    // 0 once it has ended.
    std::size_t read(char* buffer, std::size_t size);

private:
    Source source_;
    z_stream stream_{};
    std::vector<char> input_;
    bool inputEnded_ = false;
    bool finished_ = false;
};

// True when an Accept-Encoding header's value accepts gzip (not with q=0).
bool acceptsGzip(std::string_view acceptEncoding);

}  // namespace lumivex
