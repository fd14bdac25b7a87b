// Simplified to traditional Chinese through the conversion library, against
// calling OpenCC directly, on user-interface texts of 10 to 50 characters.
#include "lang/Translator.h"

#include <benchmark/benchmark.h>
#include <opencc/SimpleConverter.hpp>

#include <string>
#include <vector>

namespace {

// Returns the same eight sample strings on every call; the function-local static builds them once,
// on the first call, which falls inside the first timed iteration.
const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = {
        "报表开启中，请稍候...",
        "区间选择-起始信息开窗，请输入品号",
        "不能同时有两个 F2Button 指到同一个 Edit.",
        "选择条件文字的数目与预期不符，请检查条件方案后再送出报表",
        "制表日期不得大于系统日期，请重新输入制表日期与检验单号",
        "已将报表排入队列，完成后将通知您与所选择的使用者，请至工作排程查看结果",
        "检验记录表",
        "多选-删除己选信息，确定要删除吗？",
    };
    return texts;
}

void BM_OpenCCDirect(benchmark::State& state)
{
    // The converter is built once, outside the loop, so loading its configuration is not timed.
    const opencc::SimpleConverter converter("s2tw.json");
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps at eight, so iteration 9 converts text 0 again and both benchmarks cycle
        // through the same sequence in the same order.
        std::string out = converter.Convert(Texts()[i++ % Texts().size()]);
        benchmark::DoNotOptimize(out);
    }
}

void BM_ThroughQvlanguage(benchmark::State& state)
{
    // Built once before the loop, like the converter above, so only the conversion itself is
    // timed.
    const qv::TTranslator translator;
    std::size_t i = 0;
    for (auto _ : state) {
        std::string out = translator.GBtoBIG5(Texts()[i++ % Texts().size()]);
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

BENCHMARK(BM_OpenCCDirect);
BENCHMARK(BM_ThroughQvlanguage);
BENCHMARK_MAIN();
