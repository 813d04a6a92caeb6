/*
 * Takes the call stack of the current thread and converts stacks to and from text. capture
 * collects raw addresses and looks up their module and function, toText writes a line per frame,
 * and fromText reads those lines back. The pattern in fromText has to change together with toText.
 */
#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace {

QString stackTraceHex(uint64_t value, int width = 0) {
    // The width counts digits without the prefix: 0x1b2c3 stays as it is at width 0 and gets
    // eleven leading zeros at width 16.
    return QStringLiteral("0x") + QString::number(value, 16).rightJustified(width, u'0');
}

}  // namespace

QString demangledName(const char* mangled) {
    if (!mangled || !*mangled) return {};
    int status = 0;
    // The demangler allocates its result with malloc, so it has to be released with free.
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                        &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : mangled);
}

// noinline gives the function a frame of its own; inlined, its return address would belong to a
// frame further out.
__attribute__((noinline)) StackTrace StackTrace::capture(int skip) {
    // The 16 spare entries make up for the frames dropped at the front.
    void* addresses[kMaxFrames + 16];
    const int count = ::backtrace(addresses, static_cast<int>(std::size(addresses)));
    // The caller's frame is the one holding the address this function returns
    // to; frames before it belong to capture itself and to whatever stands
    // between it and the unwinder (the sanitizers wrap backtrace()).
    void* const returnAddress = __builtin_return_address(0);
    // Used when the return address is not found: entry 0 is then taken for capture itself.
    int first = 1;
    for (int i = 0; i < count; ++i) {
        if (addresses[i] == returnAddress) {
            first = i;
            break;
        }
    }
    first += std::max(skip, 0);
    std::vector<StackFrame> frames;
    for (int i = first; i < count && static_cast<int>(frames.size()) < kMaxFrames; ++i) {
        StackFrame frame;
        frame.address = reinterpret_cast<uintptr_t>(addresses[i]);
        Dl_info info{};
        if (::dladdr(addresses[i], &info) != 0) {
            if (info.dli_fname) frame.module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
            // The offset from the load address stays the same from run to run, even where
            // libraries are loaded at different addresses.
            if (info.dli_fbase) frame.moduleOffset = frame.address - reinterpret_cast<uintptr_t>(info.dli_fbase);
            if (info.dli_sname) frame.function = demangledName(info.dli_sname);
        }
        frames.push_back(std::move(frame));
    }
    return StackTrace(std::move(frames));
}

QString StackTrace::toText() const {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(m_frames.size()));
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        const StackFrame& frame = m_frames[i];
        QString line = u'#' + QString::number(i) + u' ' + stackTraceHex(frame.address, 16) + QStringLiteral(" in ") +
                       (frame.function.isEmpty() ? QStringLiteral("??") : frame.function);
        if (!frame.module.isEmpty()) {
            line += QStringLiteral(" (") + frame.module + u'+' + stackTraceHex(frame.moduleOffset) + u')';
        }
        lines << line;
    }
    return lines.join(u'\n');
}

StackTrace StackTrace::fromText(const QString& text) {
    // The module group accepts no parentheses, so in "f(int) (lib+0x1f)" the argument list stays
    // with the function and the last pair gives module "lib" and offset 0x1f. A line without a
    // module leaves the last two groups empty.
    static const QRegularExpression frameLine(QStringLiteral(
        "^#\\d+ 0x([0-9a-f]+) in (.*?)(?: \\(([^()]+?)\\+0x([0-9a-f]+)\\))?$"));
    std::vector<StackFrame> frames;
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        StackFrame frame;
        const QRegularExpressionMatch match = frameLine.match(line);
        if (match.hasMatch()) {
            frame.address = match.captured(1).toULongLong(nullptr, 16);
            frame.function = match.captured(2) == QStringLiteral("??") ? QString() : match.captured(2);
            frame.module = match.captured(3);
            frame.moduleOffset = match.captured(4).toULongLong(nullptr, 16);
        } else {
            frame.function = line;
        }
        frames.push_back(std::move(frame));
    }
    return StackTrace(std::move(frames));
}
