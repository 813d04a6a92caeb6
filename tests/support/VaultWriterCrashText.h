#pragma once

// The texts the vault-writer helper process writes, one per round: a first
// line naming the round, a few MiB of lines that all carry the round, and a
// last line naming the round again. A file holding exactly one of them is a
// complete write; anything else (a mixture, a cut) is not.

#include <QByteArray>

#include <optional>

namespace vaultwritercrash {

inline constexpr int kLines = 60000;  // about 4 MiB per text

inline QByteArray textOfRound(int round) {
    const QByteArray tag = QByteArray::number(round);
    QByteArray text = "BEGIN " + tag + "\n";
    text.reserve(kLines * 72);
    const QByteArray filler(48, static_cast<char>('a' + round % 26));
    for (int line = 0; line < kLines; ++line) {
        text += tag;
        text += ':';
        text += QByteArray::number(line).rightJustified(8, '0');
        text += ':';
        text += filler;
        text += '\n';
    }
    text += "END " + tag;
    return text;
}

// The round whose complete text content is, or none.
inline std::optional<int> roundOfText(const QByteArray& content) {
    if (!content.startsWith("BEGIN ")) return std::nullopt;
    const qsizetype end = content.indexOf('\n');
    bool ok = false;
    const int round = content.mid(6, end - 6).toInt(&ok);
    if (!ok || content != textOfRound(round)) return std::nullopt;
    return round;
}

}  // namespace vaultwritercrash
