/*
 * Tests the bench JSON helpers: objects built by chaining Add and rendered with Text, summaries of
 * trial and sample lists, removal of a --json option from an argument vector, and appending
 * numbered runs to a file of one JSON object per line. Each test checks the exact rendered text,
 * or substrings of it where a part varies by machine.
 */
#include "bench/BenchJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(BenchJsonTest, WritesValidJsonForEveryKindOfValue) {
    const std::string text = benchjson::Object()
                                 .Add("text", "a\"b\\c\nd")
                                 .Add("unmeasured", NAN)
                                 .Add("infinite", INFINITY)
                                 .Add("count", 3)
                                 .Add("big", 18446744073709551615ull)
                                 .Add("ratio", 0.8)
                                 .Add("met", false)
                                 .Add("trials", std::vector<double>{1.5, NAN})
                                 .Add("inner", benchjson::Object().Add("x", 1))
                                 .Add("list", std::vector<benchjson::Object>{benchjson::Object(), benchjson::Object()})
                                 .Text();
    EXPECT_EQ(text,
              "{\"text\":\"a\\\"b\\\\c\\u000ad\",\"unmeasured\":null,\"infinite\":null,\"count\":3,"
              "\"big\":18446744073709551615,\"ratio\":0.8,\"met\":false,\"trials\":[1.5,null],\"inner\":{\"x\":1},"
              "\"list\":[{},{}]}");
}

TEST(BenchJsonTest, TrialsAndDistributionAgreeWithThePrintedFigures) {
    // The trials stay in the order given, and the median of 1, 2, 3, 4 is 2.5; the expected spread
    // of 1.2 equals (4 - 1) / 2.5 for these figures.
    EXPECT_EQ(benchjson::Trials({4, 1, 3, 2}).Text(),
              "{\"median\":2.5,\"min\":1,\"max\":4,\"spread\":1.2,\"trials\":[4,1,3,2]}");
    std::vector<double> samples;
    // The samples go in from 1000 down to 1, so the sorted value at index i is i + 1. The p90
    // index (1000 - 1) * 0.9 = 899.1 drops to 899, giving 900, and the median index 499.5 gives
    // 500.
    for (int i = 1000; i >= 1; --i) samples.push_back(i);
    const std::string text = benchjson::Distribution(samples, "ms").Text();
    // The index (count - 1) * q, as titling-age.sh and the benches take it.
    EXPECT_NE(text.find("\"count\":1000,\"min\":1,\"median\":500,\"p90\":900,\"p99\":990,\"p999\":999,\"max\":1000"),
              std::string::npos)
        << text;
    // Each quantile is also listed with its value: 999 * 0.995 = 994.005 drops to index 994, which
    // holds 995.
    EXPECT_NE(text.find("[0.995,995]"), std::string::npos) << text;
}

TEST(BenchJsonTest, TakesTheJsonOptionWhereverItStands) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool ok;
        std::vector<std::string> left;
    };
    // The option and its file are removed wherever they stand, and the last --json wins. With no
    // --json the file is empty and ok is true. A trailing --json with no file gives ok false and
    // leaves the arguments as they were.
    const Case cases[] = {
        {{"bench", "5", "--json", "out.jsonl", "--pinned"}, "out.jsonl", true, {"bench", "5", "--pinned"}},
        {{"bench", "--json", "a", "--json", "b"}, "b", true, {"bench"}},
        {{"bench", "5"}, "", true, {"bench", "5"}},
        {{"bench", "5", "--json"}, "", false, {"bench", "5", "--json"}},
    };
    for (const Case& c : cases) {
        // The strings are copied so that every argv pointer is writable and lives through the
        // call, and the vector is null-terminated like main's.
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (std::string& a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        bool ok = false;
        EXPECT_EQ(benchjson::TakeJsonOption(argc, argv.data(), ok), c.file);
        EXPECT_EQ(ok, c.ok);
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argv[argc], nullptr);
    }
}

TEST(BenchJsonTest, NumbersEachBenchsRunsInTheFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench-json-test-" + std::to_string(benchjson::ProcessId()) + ".jsonl");
    // Any file left behind would shift the run numbers, so it is removed first; the process id in
    // the name keeps concurrent runs apart.
    std::filesystem::remove(path);
    const auto options = benchjson::Object().Add("trials", 7);
    const auto figures = benchjson::Object().Add("ratio", 0.9);
    ASSERT_TRUE(benchjson::AppendRun(path.string(), "a", options, figures));
    ASSERT_TRUE(benchjson::AppendRun(path.string(), "ab", options, figures));
    ASSERT_TRUE(benchjson::AppendRun(path.string(), "a", options, figures));
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), 3u);
    const char* expected[] = {"{\"bench\":\"a\",", "{\"bench\":\"ab\",", "{\"bench\":\"a\","};
    const char* runs[] = {"\"run\":1,", "\"run\":1,", "\"run\":2,"};
    for (int i = 0; i < 3; ++i) {
        // rfind at position 0 returns 0 only when the line begins with the prefix. The second "a"
        // must be run 2 while "ab" is counted on its own.
        EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(runs[i]), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("\"machine\":{\"cpu\":"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(",\"options\":{\"trials\":7},\"figures\":{\"ratio\":0.9}}"), std::string::npos);
    }
}

}  // namespace
