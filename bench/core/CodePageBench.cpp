// The job request's walk through the code-page conversions, against raw iconv
// over the same texts, and the cost of copying such a tree.
#include "platform/core/CodePage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iconv.h>

using qv::Variant;

namespace {

// Ten texts, most of them Chinese, that MakeRequest cycles through; each cell adds its row number,
// so the texts change from row to row.
const char* const kWords[] = {"检验记录", "品质异常", "原材料", "成品入库", "合格", "不合格",
                              "检验员甲", "Item-A01", "批号二〇二六", "规格说明"};

// A job request: environment, condition labels and values, where three list
// selection panels hold rows of four texts each, giving `leaves` strings.
Variant MakeRequest(int leaves)
{
    // The bounds are inclusive, as the loops show: Array(1, 14) holds indexes 1 to 14, giving
    // fourteen leaves. The seven two-text labels add fourteen more, which is the 28 taken off
    // below.
    Variant env = Variant::Array(1, 14);
    for (int i = 1; i <= 14; ++i)
        env[i] = "环境" + std::to_string(i);
    Variant labels = Variant::Array(1, 7);
    for (int i = 1; i <= 7; ++i)
        labels[i] = Variant::ArrayOf({"条件" + std::to_string(i), "sp0" + std::to_string(i)});
    Variant values = Variant::Array(1, 7);
    // Each panel gets a quarter of a third of what is left. For 100000 leaves, (100000 - 28) / 3 /
    // 4 = 8331 rows, which is 99972 cells; integer division drops any remainder.
    const int rowsPerPanel = (leaves - 14 - 14) / 3 / 4;
    int word = 0;
    for (int panel = 1; panel <= 3; ++panel) {
        Variant list = Variant::Array(0, rowsPerPanel);
        // Slot 0 of each list holds a one-byte marker ahead of the rows. That is why rows start at
        // 1 here and in BM_DeepCopy.
        list[0] = "\x05";
        for (int row = 1; row <= rowsPerPanel; ++row) {
            Variant cells = Variant::Array(0, 3);
            for (int c = 0; c < 4; ++c)
                cells[c] = std::string(kWords[word++ % 10]) + std::to_string(row);
            list[row] = cells;
        }
        values[panel] = list;
    }
    // Slots 4 to 7 hold plain texts rather than lists.
    for (int i = 4; i <= 7; ++i)
        values[i] = "20261212";
    return Variant::ArrayOf({env, labels, values});
}

// Walks the tree depth first and keeps only wide-string leaves, in order, so the raw iconv
// benchmarks convert the same texts the Variant ones meet. Leaves of other types are passed over.
void CollectStrings(const Variant& v, std::vector<std::string>& out)
{
    if (v.IsArray()) {
        for (const Variant& item : v.Elements())
            CollectStrings(item, out);
    } else if (v.Type() == qv::VarType::WideString) {
        out.push_back(v.WideText());
    }
}

std::string RawConvert(iconv_t cd, const std::string& input)
{
    // Three bytes of room per input byte, plus a margin, covers either direction between UTF-8 and
    // code page 936.
    std::string out(input.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // Calling iconv with null buffers resets the descriptor's shift state. This is needed because
    // one descriptor is reused for every text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Shrinks the string to the bytes actually written.
    out.resize(out.size() - outLeft);
    return out;
}

void UseChinaCodePage()
{
    // The last argument, 1, overwrites any value already in the environment, so both Variant
    // benchmarks run under code page 936 whatever the shell set.
    setenv("HALVEX_ACP", "936", 1);
}

void BM_VarToCodePage(benchmark::State& state)
{
    UseChinaCodePage();
    const Variant request = MakeRequest(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::VarToCodePage(request, 936));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawIconvToGbk(benchmark::State& state)
{
    // The texts are gathered before the loop, so only the conversions are timed.
    std::vector<std::string> texts;
    CollectStrings(MakeRequest(static_cast<int>(state.range(0))), texts);
    iconv_t cd = iconv_open("CP936", "UTF-8");
    for (auto _ : state) {
        std::vector<std::string> out;
        out.reserve(texts.size());
        for (const std::string& t : texts)
            out.push_back(RawConvert(cd, t));
        benchmark::DoNotOptimize(out);
    }
    iconv_close(cd);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VarFromCodePage(benchmark::State& state)
{
    UseChinaCodePage();
    const Variant request = MakeRequest(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::VarFromCodePage(request, 936));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What VarFromCodePage does to each text: into the ANSI code page's bytes and
// back out of code page 936.
void BM_RawIconvThroughGbk(benchmark::State& state)
{
    std::vector<std::string> texts;
    CollectStrings(MakeRequest(static_cast<int>(state.range(0))), texts);
    iconv_t to = iconv_open("CP936", "UTF-8");
    iconv_t from = iconv_open("UTF-8", "CP936");
    for (auto _ : state) {
        std::vector<std::string> out;
        out.reserve(texts.size());
        for (const std::string& t : texts)
            out.push_back(RawConvert(from, RawConvert(to, t)));
        benchmark::DoNotOptimize(out);
    }
    iconv_close(to);
    iconv_close(from);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Copying is cheap until a copy is written to; writing every leaf of a copy
// copies the whole tree once, which must stay linear in its size.
void BM_DeepCopy(benchmark::State& state)
{
    const Variant request = MakeRequest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Variant copy = request;
        Variant& values = copy[2];
        for (int panel = 1; panel <= 3; ++panel) {
            Variant& list = values[panel];
            // Starting at 1 skips the marker in slot 0; each row's first cell becomes the integer
            // 1.
            for (int row = 1; row <= list.HighBound(); ++row)
                list[row][0] = 1;
        }
        benchmark::DoNotOptimize(copy);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_VarToCodePage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawIconvToGbk)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarFromCodePage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawIconvThroughGbk)->Arg(100000)->Unit(benchmark::kMillisecond);
// The sizes double from 25000 to 400000, so the oN fit can show whether copying stays linear.
BENCHMARK(BM_DeepCopy)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(400000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
