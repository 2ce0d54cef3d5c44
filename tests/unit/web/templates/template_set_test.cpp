// Templates from a directory: escaping, sections, partials, errors and reloading.
#include "web/templates/template_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_dir.h"
#include "web/pipeline/server_state.h"
#include "web/templates/template_error.h"

namespace web {
namespace {

using nlohmann::json;
using testing_support::RunDir;
using Files = std::map<std::string, std::string>;

// TemplateDir is a scratch template directory holding the files given, by template name.
struct TemplateDir {
  explicit TemplateDir(const Files& files) {
    // The directory is made even when no files are given, because an empty template directory and
    // a missing one are different cases for LoadAll.
    run_dir.Mkdir("templates");
    for (const auto& [name, text] : files) Write(name, text);
  }
  // A name may have folders in it: "parts/item" is written to templates/parts/item.html.
  void Write(const std::string& name, const std::string& text) const {
    run_dir.Write("templates/" + name + ".html", text);
  }
  std::string Path() const { return run_dir.Path() + "/templates"; }
  // Shown writes the directory in text as DIR, for messages compared with a table's.
  std::string Shown(std::string text) const {
    const std::string path = Path();
    // Each turn searches from the start again and replaces one occurrence. The loop ends because
    // "DIR" cannot itself hold a path that ends in "/templates".
    for (std::size_t at; (at = text.find(path)) != std::string::npos;)
      text.replace(at, path.size(), "DIR");
    return text;
  }

  // Open to the tests so that they can also write files without the .html ending, which Write
  // cannot do.
  RunDir run_dir;
};

// RenderText renders name, or gives the message of the TemplateError it throws.
std::string RenderText(const TemplateSet& templates, const std::string& name, const json& values) {
  // Only TemplateError becomes text. Another kind of exception passes through and fails the test,
  // so a table that wants "error: ..." also checks the type thrown.
  try {
    return templates.Render(name, values);
  } catch (const TemplateError& error) {
    return std::string("error: ") + error.what();
  }
}

TEST(TemplateSet, RendersValues) {
  struct Case {
    std::string what;
    std::string text;
    json values;
    std::string want;
  };
  // 1 << 20 is 1,048,576 bytes.
  const std::string mebibyte(1 << 20, 'x');
  // In nlohmann's brace lists, a list whose every element is a pair starting with a string becomes
  // an object, and other lists become arrays. So {{"b", "c"}} is an object with the member b,
  // while {"x", "&"} is an array of two strings. A new row needs the right number of braces, or
  // the section sees another kind of value than was meant.
  const Case cases[] = {
      {"escaped by default",
       "{{v}}",
       {{"v", "<a href=\"x\">&'"}},
       "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
      {"a script stays text",
       "<p>{{v}}</p>",
       {{"v", "<script>alert(1)</script>"}},
       "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
      {"attribute breakout",
       "<a title='{{v}}'>",
       {{"v", "' onclick='x"}},
       "<a title='&apos; onclick=&apos;x'>"},
      {"raw with three braces", "{{{v}}}", {{"v", "<b>&</b>"}}, "<b>&</b>"},
      {"raw with &", "{{& v}}", {{"v", "<b>&</b>"}}, "<b>&</b>"},
      {"missing value", "[{{v}}]", json::object(), "[]"},
      {"number", "{{n}} {{f}}", {{"n", 42}, {"f", 1.5}}, "42 1.5"},
      {"null shows nothing", "[{{v}}]", {{"v", nullptr}}, "[]"},
      {"dotted name", "{{a.b}}", {{"a", {{"b", "c"}}}}, "c"},
      {"section true", "{{#v}}yes{{/v}}", {{"v", true}}, "yes"},
      {"section false", "{{#v}}yes{{/v}}", {{"v", false}}, ""},
      {"section over null", "{{#v}}yes{{/v}}", {{"v", nullptr}}, ""},
      {"inverted false", "{{^v}}none{{/v}}", {{"v", false}}, "none"},
      {"inverted missing", "{{^v}}none{{/v}}", json::object(), "none"},
      {"inverted empty list", "{{^v}}none{{/v}}", {{"v", json::array()}}, "none"},
      {"inverted full list", "{{^v}}none{{/v}}", {{"v", {1}}}, ""},
      {"list of objects",
       "{{#v}}<li>{{name}}</li>{{/v}}",
       {{"v", {{{"name", "a<"}}, {{"name", "b"}}}}},
       "<li>a&lt;</li><li>b</li>"},
      {"list of strings", "{{#v}}{{.}},{{/v}}", {{"v", {"x", "&"}}}, "x,&amp;,"},
      {"object section", "{{#u}}{{name}}{{/u}}", {{"u", {{"name", "Ann"}}}}, "Ann"},
      {"outer name inside a section", "{{#v}}{{t}}{{/v}}", {{"v", {1, 2}}, {"t", "*"}}, "**"},
      {"comment", "a{{! not shown }}b", json::object(), "ab"},
      {"standalone section lines",
       "<ul>\n{{#v}}\n<li>{{.}}</li>\n{{/v}}\n</ul>\n",
       {{"v", {"a", "b"}}},
       "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"utf-8 text and values", "héllo {{v}} ✓", {{"v", "日本 😀 🇫🇷"}}, "héllo 日本 😀 🇫🇷 ✓"},
      {"invalid utf-8 passes as bytes", "{{v}}", {{"v", "\xC3\x28\xFF"}}, "\xC3\x28\xFF"},
      {"64 KiB name",
       "{{" + std::string(64 << 10, 'n') + "}}",
       {{std::string(64 << 10, 'n'), "&"}},
       "&amp;"},
      {"invalid utf-8 name", "{{\xFF\xC3}}", {{"\xFF\xC3", "v"}}, "v"},
      {"1 MiB value", "<p>{{v}}</p>", {{"v", mebibyte}}, "<p>" + mebibyte + "</p>"},
      {"1 MiB value escaped",
       "{{v}}",
       {{"v", std::string(1 << 20, '<')}},
       [] {
         // Every "<" grows from one byte to the four of "&lt;", so the 1 MiB value must come out
         // as 4 MiB.
         std::string escaped;
         for (int i = 0; i < (1 << 20); ++i) escaped += "&lt;";
         return escaped;
       }()},
  };
  for (const Case& c : cases) {
    // Each row gets its own directory and its own set, so a page parsed for one row cannot answer
    // for the next.
    TemplateDir dir({{"page", c.text}});
    TemplateSet templates(dir.Path());
    std::string got = RenderText(templates, "page", c.values);
    // The texts are cut because some rows run to megabytes. The replace handler matters for the
    // rows with invalid UTF-8: dump() throws on such bytes by default, and a failing row would
    // then end in that exception instead of its message.
    EXPECT_EQ(got, c.want)
        << c.what << ": Render(" << c.text.substr(0, 80) << ", "
        << c.values.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 80)
        << ") = " << got.substr(0, 200) << "; want " << c.want.substr(0, 200);
  }
}

TEST(TemplateSet, IncludesPartials) {
  struct Case {
    std::string what;
    Files files;  // "page" is rendered
    json values;
    std::string want;
  };
  // The limit of 32 counts nesting, not the number of partials included. In the sibling row 35
  // items each include a leaf, yet no leaf is deeper than two, so 35 dots come out. In the row of
  // two partials, a stands at the odd depths and b at the even ones, so b is at depth 32 and its
  // attempt to include a again is what fails: the message names b.html. In the recursion that
  // ends, c has an empty kids list of its own, which hides the list of b around it.
  const Case cases[] = {
      {"header and footer",
       {{"page", "{{> header}}<p>{{text}}</p>{{> footer}}"},
        {"header", "<h1>{{title}}</h1>"},
        {"footer", "<footer>{{title}}</footer>"}},
       {{"title", "T&"}, {"text", "x"}},
       "<h1>T&amp;</h1><p>x</p><footer>T&amp;</footer>"},
      {"a layout including the page it is given",
       {{"page", "<html><title>{{title}}</title><body>{{>*content}}</body></html>"},
        {"entries", "{{#entries}}<p>{{.}}</p>{{/entries}}"}},
       {{"title", "Guests"}, {"content", "entries"}, {"entries", {"a", "<b>"}}},
       "<html><title>Guests</title><body><p>a</p><p>&lt;b&gt;</p></body></html>"},
      {"partial in a subfolder",
       {{"page", "[{{> parts/item}}]"}, {"parts/item", "{{v}}"}},
       {{"v", "1"}},
       "[1]"},
      {"partial in a list",
       {{"page", "{{#v}}{{> item}}{{/v}}"}, {"item", "<{{.}}>"}},
       {{"v", {"a", "&", "c"}}},
       "<a><&amp;><c>"},
      {"partial ending in a newline",
       {{"page", "{{> line}}{{> line}}end"}, {"line", "x\n"}},
       json::object(),
       "x\nx\nend"},
      {"recursion the values end",
       {{"page", "{{> node}}"}, {"node", "({{name}}{{#kids}}{{> node}}{{/kids}})"}},
       {{"name", "a"},
        {"kids", {{{"name", "b"}, {"kids", {{{"name", "c"}, {"kids", json::array()}}}}}}}},
       "(a(b(c)))"},
      // A name missing from a value is looked up in the values around it: the leaf finds its
      // parent's list, and the recursion would not end.
      {"recursion through an outer list",
       {{"page", "{{> node}}"}, {"node", "({{name}}{{#kids}}{{> node}}{{/kids}})"}},
       {{"name", "a"}, {"kids", {{{"name", "b"}}}}},
       "error: DIR/node.html: {{>node}}: partials nested deeper than 32"},
      {"many siblings do not count as depth",
       {{"page", "{{#v}}{{> item}}{{/v}}"}, {"item", "{{> leaf}}"}, {"leaf", "."}},
       {{"v", json::array({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                           19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35})}},
       std::string(35, '.')},
      {"a partial including itself",
       {{"page", "{{> self}}"}, {"self", "x{{> self}}"}},
       json::object(),
       "error: DIR/self.html: {{>self}}: partials nested deeper than 32"},
      {"two partials including each other",
       {{"page", "{{> a}}"}, {"a", "{{> b}}"}, {"b", "{{> a}}"}},
       json::object(),
       "error: DIR/b.html: {{>a}}: partials nested deeper than 32"},
      {"a missing partial",
       {{"page", "a{{> nope}}b"}},
       json::object(),
       "error: DIR/nope.html: No such file or directory"},
      {"a broken partial",
       {{"page", "{{> bad}}"}, {"bad", "line 1\nline 2 {{#open}}\n"}},
       json::object(),
       "error: DIR/bad.html:2: Unclosed section \"open\""},
      {"a dynamic name without a value",
       {{"page", "{{>*content}}"}},
       json::object(),
       "error: DIR/page.html: {{>*content}}: \"content\" names no template"},
      {"a dynamic name leaving the directory",
       {{"page", "{{>*content}}"}},
       {{"content", "../secret"}},
       "error: DIR: not a template name: \"../secret\""},
      {"partials do not come from the values",
       {{"page", "[{{> v}}]"}},
       {{"v", "{{evil}}"}},
       "error: DIR/v.html: No such file or directory"},
  };
  for (const Case& c : cases) {
    TemplateDir dir(c.files);
    TemplateSet templates(dir.Path());
    // Messages quote the directory given to the set, so Shown has to run on the result before it
    // can match a fixed text.
    std::string got = dir.Shown(RenderText(templates, "page", c.values));
    EXPECT_EQ(got, c.want) << c.what << ": Render(page, " << c.values.dump() << ") = " << got
                           << "; want " << c.want;
  }
}

TEST(TemplateSet, ErrorsNameTheFileAndLine) {
  struct Case {
    std::string name;
    std::optional<std::string> text;  // the file's, none for no file
    std::string want;
  };
  const Case cases[] = {
      {"page", "<p>\n<p>{{title</p>\n", "DIR/page.html:2: Unclosed tag"},
      {"page", "a\nb\nc\n{{#items}}\n{{.}}\n", "DIR/page.html:4: Unclosed section \"items\""},
      {"page", "one\n{{/items}}", "DIR/page.html:2: Unopened section \"items\""},
      {"page", "x\n{{#a}}\n{{/b}}\n", "DIR/page.html:2: Unclosed section \"a\""},
      {"page", "1\n2\n3 😀 {{=<% %>=}}", "DIR/page.html:3: set-delimiter tags are not supported"},
      {"page", "{{{v}}", "DIR/page.html:1: Unclosed tag"},
      // The tag that ends a partial must not join a last "{" into another tag.
      {"page", "text {", "DIR/page.html:1: Unclosed tag"},
      {"parts/form", "\n\n{{^x}}", "DIR/parts/form.html:3: Unclosed section \"x\""},
      {"missing", std::nullopt, "DIR/missing.html: No such file or directory"},
      {"../page", std::nullopt, "DIR: not a template name: \"../page\""},
      {"/etc/passwd", std::nullopt, "DIR: not a template name: \"/etc/passwd\""},
      {"a//b", std::nullopt, "DIR: not a template name: \"a//b\""},
      {"", std::nullopt, "DIR: not a template name: \"\""},
  };
  for (const Case& c : cases) {
    TemplateDir dir({});
    // Rows without a text write nothing, so the name alone decides how they fail.
    if (c.text) dir.Write(c.name, *c.text);
    TemplateSet templates(dir.Path());
    // Load reports a failure in its result, while Render throws. Both are asked of the same set,
    // Load first, so a failed load must not change what the later render says.
    base::Result<void> loaded = templates.Load(c.name);
    std::string got = loaded ? "ok" : dir.Shown(loaded.Err().message);
    EXPECT_EQ(got, c.want) << "Load(" << c.name << ") = " << got << "; want " << c.want;
    // At request time the same failure is thrown, with the same message.
    std::string thrown = dir.Shown(RenderText(templates, c.name, json::object()));
    // The "error: " in front comes from RenderText; the rest must match the message from Load
    // exactly.
    EXPECT_EQ(thrown, "error: " + c.want) << "Render(" << c.name << ") = " << thrown;
  }
}

TEST(TemplateSet, LoadAllStopsAtTheFirstBrokenFile) {
  struct Case {
    Files files;
    std::string want;
  };
  // In the third row both b and c are broken and only b is wanted, so the files must be taken in
  // the order of their names for the answer to be settled. The second and fourth rows reach
  // templates in subfolders, the fourth two folders down.
  const Case cases[] = {
      {{}, "ok"},
      {{{"a", "{{x}}"}, {"layout/b", "{{> a}}"}}, "ok"},
      {{{"a", "ok"}, {"b", "\n{{#x}}"}, {"c", "{{/y}}"}}, "DIR/b.html:2: Unclosed section \"x\""},
      {{{"deep/er/z", "{{"}}, "DIR/deep/er/z.html:1: Unclosed tag"},
  };
  for (const Case& c : cases) {
    TemplateDir dir(c.files);
    // The text has an unclosed tag, so reading this file as a template would fail every row. The
    // rows that want "ok" hold only if files without the .html ending are passed over.
    dir.run_dir.Write("templates/notes.txt", "{{ not a template");
    TemplateSet templates(dir.Path());
    base::Result<void> loaded = templates.LoadAll();
    std::string got = loaded ? "ok" : dir.Shown(loaded.Err().message);
    EXPECT_EQ(got, c.want) << "LoadAll() = " << got << "; want " << c.want;
  }
  // A directory that does not exist is an error, unlike the empty one in the first row, which
  // loads as "ok".
  TemplateSet absent("/nonexistent/templates");
  EXPECT_FALSE(absent.LoadAll()) << "LoadAll() of a missing directory succeeded";
}

// A changed file is read again in development mode only; production keeps what it parsed.
TEST(TemplateSet, ReloadsChangedFilesInDevelopment) {
  struct Case {
    std::string mode;
    std::string first;
    std::string second;
    std::string want;
  };
  // The third row shows that a parse failure is not kept once the file is mended. The fifth shows
  // the reverse: a page that turns bad gives its error, not the last good version. Where both
  // texts are "{{> part}}", only the partial differs, so a set that checked the page's file alone
  // would still answer "part one" in development.
  const Case cases[] = {
      {"development", "one {{v}}", "two, longer {{v}}", "two, longer V"},
      {"development", "{{> part}}", "{{> part}}", "part two, longer"},  // a changed partial
      {"development", "broken {{", "fixed {{v}}", "fixed V"},
      {"development", "same {{v}}", "same {{v}}", "same V"},
      {"development", "good {{v}}", "bad {{", "error: DIR/page.html:1: Unclosed tag"},
      {"production", "one {{v}}", "two, longer {{v}}", "one V"},
      {"production", "{{> part}}", "{{> part}}", "part one"},
  };
  for (const Case& c : cases) {
    // The mode is set before the set is built and stays the same for both renders of the row.
    SetServerMode(c.mode);
    TemplateDir dir({{"page", c.first}, {"part", "part one"}});
    TemplateSet templates(dir.Path());
    // The result is dropped on purpose: this render makes the set read and parse the first
    // version. Without it the production rows would meet the second version on their first read
    // and answer "two, longer V". In the row that starts broken it only yields an error text.
    RenderText(templates, "page", {{"v", "V"}});
    // In the first row the page grows from 9 bytes to 17, and the partial below goes from 8 to 16.
    dir.Write("page", c.second);
    // A changed size tells the change even where the clock has not moved since the first write.
    dir.Write("part", "part two, longer");
    std::string got = dir.Shown(RenderText(templates, "page", {{"v", "V"}}));
    EXPECT_EQ(got, c.want) << c.mode << ": Render after " << c.first << " -> " << c.second << " = "
                           << got << "; want " << c.want;
  }
  // The last rows leave the mode at production, which would keep later tests from seeing changed
  // files.
  SetServerMode("development");
}

// Threads render one set at once while a partial is replaced under them in development mode, as
// an editor saves it (a new file renamed over the old): every page is one version or the other,
// never a mix or a failure.
TEST(TemplateSet, RendersFromManyThreads) {
  // Reloading happens only in development mode, so the mode has to be set before the threads
  // start.
  SetServerMode("development");
  TemplateDir dir({{"page", "{{#v}}{{> item}}{{/v}}"}, {"item", "a"}});
  TemplateSet templates(dir.Path());
  // Three elements include the partial three times on one page, so a change in the middle of a
  // render would show as a mix such as "abbbb". The only whole pages are "aaa" and "bbbbbb".
  const json values = {{"v", json::array({1, 2, 3})}};
  // One slot for each of the eight threads, all made before the first starts. A thread writes only
  // its own slot and the vector never grows, so no lock is needed.
  std::vector<std::optional<std::string>> failures(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < failures.size(); ++t) {
    // t is copied because the loop goes on changing it. The rest is held by reference and must
    // stay alive until the threads are joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string got = RenderText(templates, "page", values);
        // A later failure overwrites an earlier one, so a thread reports the last wrong page it
        // saw.
        if (got != "aaa" && got != "bbbbbb") failures[t] = got;
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    // Write adds the ending, so this makes item.new.html beside the real file. Writing item.html
    // directly could let a thread read it while empty or half written; a rename within one
    // directory swaps the whole file at once. The rounds start with "bb" and alternate, so the
    // size changes each time as well.
    dir.Write("item.new", i % 2 ? "a" : "bb");
    std::filesystem::rename(dir.Path() + "/item.new.html", dir.Path() + "/item.html");
  }
  // Joining comes before the slots are read: until then a thread may still be writing to its own.
  // A std::thread destroyed while still joinable would also end the program.
  for (std::thread& thread : threads) thread.join();
  for (const std::optional<std::string>& failure : failures) {
    // *failure is evaluated only when the expectation fails, and then the slot holds a text.
    EXPECT_FALSE(failure) << "Render(page) = " << *failure << "; want aaa or bbbbbb";
  }
}

}  // namespace
}  // namespace web
