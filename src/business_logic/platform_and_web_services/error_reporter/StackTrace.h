#pragma once

// The call stack of the current thread, read with glibc's backtrace() and
// named with dladdr() and the C++ demangler. C++ exceptions carry no stack, so
// the error reporter takes one where the error is reported when the caller
// gives none.
//
// Text form, one frame per line, innermost first:
//
//     #0 0x00005581c0a1b2c3 in ServerClient::call(QString const&) (tessaryn+0x1b2c3)
//     #1 0x00007f1e2d3c4b5a in ?? (libQt6Core.so.6+0x2c4b5a)
//
// Names come from the dynamic symbol table: functions of the program itself
// are named because it is linked with its symbols exported (-rdynamic);
// functions local to a file show as "??" with their module offset.

#include <QString>

#include <cstdint>
#include <vector>

struct StackFrame {
    uint64_t address = 0;
    QString function;  // demangled; empty when unknown
    QString module;    // file name of the program or library; empty when unknown
    uint64_t moduleOffset = 0;

    bool operator==(const StackFrame&) const = default;
};

class StackTrace {
public:
    static constexpr int kMaxFrames = 64;

    StackTrace() = default;
    explicit StackTrace(std::vector<StackFrame> frames) : m_frames(std::move(frames)) {}

    // The stack of the calling thread, without this function's own frame and
    // the `skip` frames above it.
    static StackTrace capture(int skip = 0);
    // Reads the text form back; a line of another form becomes a frame whose
    // function is the line.
    static StackTrace fromText(const QString& text);

    const std::vector<StackFrame>& frames() const { return m_frames; }
    bool isEmpty() const { return m_frames.empty(); }
    QString toText() const;

    bool operator==(const StackTrace&) const = default;

private:
    std::vector<StackFrame> m_frames;
};

// The readable form of a mangled C++ name (the name itself when it is not one).
QString demangledName(const char* mangled);
