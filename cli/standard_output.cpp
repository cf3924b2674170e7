/*
 * A stream buffer that collects bytes and hands them to a file descriptor when full, on sync, at
 * destruction, or after a newline on a terminal. Every path goes through Drain, which records the
 * first error; from then on nothing more is written.
 */
#include "cli/standard_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmorin::cli {

StandardOutput::StandardOutput(int fd) : fd_(fd), by_line_(::isatty(fd) == 1) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

StandardOutput::~StandardOutput() {
    Drain();
}

bool StandardOutput::Drain() {
    const char* next = pbase();
    while (error_ == 0 && next < pptr()) {
        const ssize_t written = ::write(fd_, next, static_cast<std::size_t>(pptr() - next));
        if (written >= 0) {
            // A write may take part of the bytes, so the loop goes on from there; an interrupted
            // call is repeated.
            next += written;
        } else if (errno != EINTR) {
            error_ = errno;
        }
    }
    // The buffer is emptied after a failure too, which discards the unwritten bytes.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    // An eof argument carries no character and asks for a flush alone.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (by_line_ && traits_type::to_char_type(c) == '\n' && !Drain()) return traits_type::eof();
    return c;
}

std::streamsize StandardOutput::xsputn(const char* bytes, std::streamsize count) {
    std::streamsize taken = 0;
    while (taken < count) {
        if (error_ != 0) return taken;
        if (pptr() == epptr() && !Drain()) return taken;
        const auto room = static_cast<std::streamsize>(epptr() - pptr());
        const std::streamsize part = std::min(room, count - taken);
        std::memcpy(pptr(), bytes + taken, static_cast<std::size_t>(part));
        pbump(static_cast<int>(part));
        taken += part;
    }
    if (by_line_ && std::memchr(bytes, '\n', static_cast<std::size_t>(count)) != nullptr) Drain();
    return taken;
}

int StandardOutput::sync() {
    return Drain() ? 0 : -1;
}

}  // namespace velmorin::cli
