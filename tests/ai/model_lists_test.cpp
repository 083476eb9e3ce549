#include "ai/model_lists.hpp"

#include <gtest/gtest.h>

namespace tevask::ai {
namespace {

using Options = std::vector<ModelOption>;

std::vector<std::string> ids(const Options& list) {
  std::vector<std::string> out;
  for (const auto& o : list) out.push_back(o.id);
  return out;
}

Json parse(std::string_view text) {
  auto j = json::parse(text);
  EXPECT_TRUE(j) << text;
  return j ? *j : Json();
}

TEST(ModelLists, GeminiKeepsOnlyTextModelsThatGenerateContent) {
  auto page = gemini_model_page(parse(R"({"models":[
    {"name":"models/models/gemini-x","displayName":"Gemini X","supportedGenerationMethods":["generateContent"]},
    {"name":"models/gemini-y","supportedGenerationMethods":["countTokens"]},
    {"name":"models/gemini-2-flash-image","supportedGenerationMethods":["generateContent"]},
    {"name":"models/gemini-2-Image","supportedGenerationMethods":["generateContent"]},
    {"name":"models/gemma-3","supportedGenerationMethods":["generateContent"]},
    {"name":"models/Gemini-z","supportedGenerationMethods":["generateContent"]},
    {"name":"gemini","supportedGenerationMethods":["generateContent"]},
    {"name":7,"supportedGenerationMethods":["generateContent"]},
    {"name":"models/gemini-emb-embedding","supportedGenerationMethods":["generateContent"]},
    {"name":"models/gemini-w","displayName":5,"supportedGenerationMethods":"generateContent"},
    {"name":"models/gemini-v","displayName":5,"supportedGenerationMethods":["generatecontent","generateContent"]},
    "not an object"
  ],"nextPageToken":"p/2"})"));
  // Both "models/" prefixes go; a capital "Image" is no match because gemini's test is exact.
  EXPECT_EQ(ids(page.options),
            (std::vector<std::string>{"gemini-x", "gemini-2-Image", "gemini", "gemini-v"}));
  EXPECT_EQ(page.options[0].label, "Gemini X");
  EXPECT_EQ(page.options[3].label, "gemini-v");  // a display name that is no string
  EXPECT_FALSE(page.options[0].recommended);
  EXPECT_EQ(page.next, "p/2");
}

TEST(ModelLists, RepliesOfAnotherShapeGiveNoModelsAndNoNextPage) {
  for (auto text :
       {R"([1,2])", R"("x")", R"({})", R"({"models":{},"data":{}})",
        R"({"models":null,"nextPageToken":""})", R"({"data":[],"has_more":"true","last_id":"a"})",
        R"({"data":[{"id":1}],"has_more":true,"last_id":2})"}) {
    Json reply = parse(text);
    auto g = gemini_model_page(reply);
    auto c = claude_model_page(reply);
    EXPECT_TRUE(g.options.empty() && !g.next) << text;
    EXPECT_TRUE(c.options.empty() && !c.next) << text;
    EXPECT_TRUE(responses_models(Provider::Openai, reply).empty()) << text;
    EXPECT_TRUE(local_model_entries(reply).empty()) << text;
  }
}

TEST(ModelLists, ClaudeTakesEveryItemAndPagesAfterTheLastId) {
  auto page = claude_model_page(parse(R"({"data":[
    {"id":"claude-a","display_name":"Claude A"},{"id":"anything"},{"display_name":"no id"},
    {"id":""}],"has_more":true,"last_id":"anything"})"));
  EXPECT_EQ(ids(page.options), (std::vector<std::string>{"claude-a", "anything", ""}));
  EXPECT_EQ(page.options[0].label, "Claude A");
  EXPECT_EQ(page.options[1].label, "anything");
  EXPECT_EQ(page.next, "anything");
  EXPECT_FALSE(claude_model_page(parse(R"({"data":[],"has_more":false,"last_id":"a"})")).next);
}

TEST(ModelLists, ResponsesModelsAreTestedLowerCasedAndKeepTheirCase) {
  Json reply = parse(R"({"data":[
    {"id":"gpt-6-luna"},{"id":"GPT-7-Big"},{"id":"o3"},{"id":"o4-mini"},{"id":"omni-x"},
    {"id":"o"},{"id":"gpt-6-Realtime"},{"id":"gpt-image-1"},{"id":"text-davinci"},
    {"id":"chatgpt-5"},{"id":"grok-4.3"},{"id":"Grok-Vision-Video"},{"id":"GROK-5"},{"id":""},
    {"id":3}]})");
  EXPECT_EQ(ids(responses_models(Provider::Openai, reply)),
            (std::vector<std::string>{"gpt-6-luna", "GPT-7-Big", "o3", "o4-mini"}));
  EXPECT_EQ(ids(responses_models(Provider::Grok, reply)),
            (std::vector<std::string>{"grok-4.3", "GROK-5"}));
}

TEST(ModelLists, LocalDropsEmbeddingsAndSortsKeepingEqualIds) {
  auto list = local_model_entries(parse(R"({"data":[
    {"id":"qwen"},{"id":"Nomic-EMBED-text"},{"id":"llama"},{"id":"qwen"},{"id":""},{"name":"x"}]})"));
  EXPECT_EQ(ids(list), (std::vector<std::string>{"", "llama", "qwen", "qwen"}));
  EXPECT_FALSE(list[1].recommended);
  EXPECT_EQ(list[1].label, "llama");
}

TEST(ModelLists, FinishPutsBuiltInModelsFirstAndDropsRepeatedIds) {
  Options fetched = {{"zeta", "first zeta", false},
                     {"claude-sonnet-5-5", "Sonnet", false},
                     {"zeta", "second zeta", false},
                     {"alpha", "alpha", true}};
  auto list = finish_model_list(Provider::Claude, fetched);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"claude-sonnet-5-5", "alpha", "zeta"}));
  EXPECT_TRUE(list[0].recommended);
  EXPECT_EQ(list[0].label, "Sonnet");
  EXPECT_FALSE(list[1].recommended);  // a mark from the fetch does not survive
  EXPECT_EQ(list[2].label, "first zeta");
  // A shorter id that begins a longer one comes first.
  EXPECT_EQ(ids(finish_model_list(Provider::Grok, {{"ab", "", false}, {"a", "", false}})),
            (std::vector<std::string>{"a", "ab"}));
}

}  // namespace
}  // namespace tevask::ai
