// The formatK001 text of a browser-extension message (about 1 KiB of JSON):
// encryption, decryption, and the refusal of a text whose tag was altered
// (the tag is checked before anything is decrypted, so a refusal costs one
// HMAC). Then the tag comparison alone on equal tags and on tags differing in
// their first or last byte: the three times should match (the comparison walks
// every byte whatever the bytes).

#include "tessaryn_core_linux/FormatK001.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

QByteArray k001BenchKey() {
    QByteArray key(FormatK001::kKeyBytes, '\0');
    for (qsizetype i = 0; i < key.size(); ++i) key[i] = static_cast<char>(i * 7 + 3);
    return key;
}

QString k001BenchMessage() {
    QString message = QStringLiteral("{\"action\":\"fillCredentials\",\"items\":[");
    while (message.size() < 1024) message += QStringLiteral("{\"login\":\"alice@example.com\",\"password\":\"p4ss\"},");
    return message + QStringLiteral("{}]}");
}

void BM_FormatK001Encrypt(benchmark::State& state) {
    const QByteArray key = k001BenchKey();
    const QString message = k001BenchMessage();
    for (auto _ : state) benchmark::DoNotOptimize(FormatK001::encrypt(message, key));
}
BENCHMARK(BM_FormatK001Encrypt);

void BM_FormatK001Decrypt(benchmark::State& state) {
    const QByteArray key = k001BenchKey();
    const QString text = FormatK001::encrypt(k001BenchMessage(), key);
    for (auto _ : state) benchmark::DoNotOptimize(FormatK001::decrypt(text, key));
}
BENCHMARK(BM_FormatK001Decrypt);

void BM_FormatK001RefuseAlteredTag(benchmark::State& state) {
    const QByteArray key = k001BenchKey();
    QString text = FormatK001::encrypt(k001BenchMessage(), key);
    text[FormatK001::kTagStart] = text[FormatK001::kTagStart] == u'A' ? u'B' : u'A';
    for (auto _ : state) benchmark::DoNotOptimize(FormatK001::decrypt(text, key));
}
BENCHMARK(BM_FormatK001RefuseAlteredTag);

// 0: equal tags; 1: the first byte differs; 2: the last byte differs.
void BM_FormatK001SecureCompare(benchmark::State& state) {
    const QByteArray a(32, '\x5a');
    QByteArray b = a;
    if (state.range(0) == 1) b[0] = '\x00';
    if (state.range(0) == 2) b[31] = '\x00';
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(FormatK001::_secureCompare(a, b));
    }
}
BENCHMARK(BM_FormatK001SecureCompare)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
