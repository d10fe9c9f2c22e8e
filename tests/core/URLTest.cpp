#include "core/URL.h"

#include <gtest/gtest.h>

#include "URLPrinting.h"

namespace core {
namespace {

using Parts = std::optional<std::string>;

URL parse(std::string_view text) {
    std::optional<URL> url = URL::create(text);
    EXPECT_TRUE(url) << text;
    return url ? *url : *URL::create("invalid-test-url");
}

TEST(URLTest, ParsesEachPart) {
    const struct {
        std::string_view text;
        std::string scheme;
        Parts user, password;
        std::string host;
        std::optional<int> port;
        std::string path;
        Parts query, fragment;
    } cases[] = {
        {"https://user:pa%20ss@Example.COM:8080/a/b%20c?x=1&y#frag", "https", "user", "pa ss",
         "Example.COM", 8080, "/a/b%20c", "x=1&y", "frag"},
        {"http://[2001:db8::1]:80/", "http", {}, {}, "2001:db8::1", 80, "/", {}, {}},
        {"http://[fe80::1%25eth0]", "http", {}, {}, "fe80::1%25eth0", {}, "", {}, {}},
        {"http://[v1.fe:a]/", "http", {}, {}, "v1.fe:a", {}, "/", {}, {}},
        {"http://@h:/?", "http", "", {}, "h", {}, "/", "", {}},
        {"http://u:@h/#", "http", "u", "", "h", {}, "/", {}, ""},
        {"HTTP://a:0080", "HTTP", {}, {}, "a", 80, "", {}, {}},
        {"a/b?c", "", {}, {}, "", {}, "a/b", "c", {}},
        {"//cdn.example.com/x.js", "", {}, {}, "cdn.example.com", {}, "/x.js", {}, {}},
        {"mailto:bob@example.com", "mailto", {}, {}, "", {}, "bob@example.com", {}, {}},
        {"file:///tmp/x", "file", {}, {}, "", {}, "/tmp/x", {}, {}},
        {"?q=1", "", {}, {}, "", {}, "", "q=1", {}},
        {"a:b:c", "a", {}, {}, "", {}, "b:c", {}, {}},
        {"x:/a?b?c#d?/", "x", {}, {}, "", {}, "/a", "b?c", "d?/"},
    };
    for (const auto& c : cases) {
        const URL url = parse(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(url.absoluteString(), c.text);
        EXPECT_EQ(url.scheme(), c.scheme);
        EXPECT_EQ(url.user(), c.user);
        EXPECT_EQ(url.password(), c.password);
        EXPECT_EQ(url.host(), c.host);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.hasExplicitPort(), c.port.has_value());
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(url.query(), c.query);
        EXPECT_EQ(url.fragment(), c.fragment);
    }
}

TEST(URLTest, RefusesTextThatIsNotAURL) {
    for (const std::string_view bad : {"",
                                       " ",
                                       "http://a b",
                                       "http://a/b c",
                                       " http://a",
                                       "http://a/\n",
                                       "http://\xC3\xA4.com",
                                       "http://a/\xC3\xBC",
                                       "http://a/%zz",
                                       "http://a/%4",
                                       "http://a/%",
                                       "http://a:port/",
                                       "http://a:65536/",
                                       "http://a:-1/",
                                       "http://a:+1/",
                                       "http://[::1/",
                                       "http://[zz::1]/",
                                       "http://[::1]x/",
                                       "http://::1/",
                                       "http://a@b@c/",
                                       "1http://a",
                                       "1a:b",
                                       ":x",
                                       "a/b:c#d#e",
                                       "http://a/<x>",
                                       "http://a/{x}",
                                       "http://a/x|y",
                                       "http://a/^",
                                       "http://a/`",
                                       "http://a/\"",
                                       "http://a\\b",
                                       "http://a/[x]",
                                       "http://[v1.]/",
                                       "http://[vz.x]/"}) {
        EXPECT_FALSE(URL::create(bad)) << bad;
    }
}

// What engines send is taken as written; what no engine sends still is not.
TEST(URLTest, URLsFromTheWebKeepWhatEnginesLeaveUnescaped) {
    for (const std::string_view written :
         {"http://a/br[ack]/x|y/{b}/^/`", "http://a/a%zzb/%/%4", "http://a/q?cb=[t]&x=a|b&y=%zz",
          "http://a/\xC3\xA9t\xC3\xA9", "http://a/\"<x>\\"}) {
        EXPECT_FALSE(URL::create(written)) << written;
        const auto url = URL::createFromWeb(written);
        ASSERT_TRUE(url) << written;
        EXPECT_EQ(url->absoluteString(), written);
        EXPECT_TRUE(url->isHTTPorHTTPS());
    }
    const auto url = URL::createFromWeb("https://h:8443/a%2Fb/%zz?q=[1]#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "h");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a%2Fb/%zz");
    EXPECT_EQ(url->query(), "q=[1]");
    EXPECT_EQ(url->fragment(), "f");
    EXPECT_EQ(url->lastPathComponent(), "%zz");
    // User information is the engine's too, bad escapes and all.
    const auto userInfo = URL::createFromWeb("https://us%zz:p%4|w@h/");
    ASSERT_TRUE(userInfo);
    EXPECT_FALSE(URL::create(userInfo->absoluteString()));
    EXPECT_EQ(userInfo->user(), "us%zz");
    EXPECT_EQ(userInfo->password(), "p%4|w");
    EXPECT_EQ(userInfo->host(), "h");
    for (const std::string_view bad : {"", "http://a/b c", "http://a/\n", "http://a/\x7f",
                                       "http://a b/", "http://a:port/", "http://[zz::1]/"})
        EXPECT_FALSE(URL::createFromWeb(bad)) << bad;
    EXPECT_TRUE(URL::createFromWeb("http://a/x#y"));
}

TEST(URLTest, SchemeChecksIgnoreCase) {
    EXPECT_TRUE(parse("HTTP://a").hasScheme("http"));
    EXPECT_FALSE(parse("https://a").hasScheme("http"));
    EXPECT_TRUE(parse("https://a/b").isHTTPorHTTPS());
    EXPECT_TRUE(parse("hTTp://a").isHTTPorHTTPS());
    EXPECT_FALSE(parse("ftp://a/").isHTTPorHTTPS());
    EXPECT_FALSE(parse("http:a").isHTTPorHTTPS());
    EXPECT_FALSE(parse("javascript:alert(1)").isHTTPorHTTPS());
    EXPECT_FALSE(parse("//a/b").isHTTPorHTTPS());
    EXPECT_TRUE(parse("FILE:///x").isFileURL());
}

TEST(URLTest, PathAccessorsDecodeSegments) {
    const struct {
        std::string_view text;
        std::vector<std::string> components;
        std::string last, extension;
    } cases[] = {
        {"http://h/a/b", {"/", "a", "b"}, "b", ""},
        {"http://h/a/b/", {"/", "a", "b"}, "b", ""},
        {"http://h/", {"/"}, "/", ""},
        {"http://h", {}, "", ""},
        {"a//b", {"a", "b"}, "b", ""},
        {"http://h/a%20b/c%2Fd.tar.gz", {"/", "a b", "c/d.tar.gz"}, "c/d.tar.gz", "gz"},
        {"/x/.profile", {"/", "x", ".profile"}, ".profile", ""},
        {"/x/name.", {"/", "x", "name."}, "name.", ""},
        {"/%E4%B8%AD.JPG", {"/", "\xE4\xB8\xAD.JPG"}, "\xE4\xB8\xAD.JPG", "JPG"},
        {"/bad%FF", {"/", "bad%FF"}, "bad%FF", ""},
    };
    for (const auto& c : cases) {
        const URL url = parse(c.text);
        EXPECT_EQ(url.pathComponents(), c.components) << c.text;
        EXPECT_EQ(url.lastPathComponent(), c.last) << c.text;
        EXPECT_EQ(url.pathExtension(), c.extension) << c.text;
    }
}

TEST(URLTest, QueryItemsAreDecodedAndKeepMissingValuesApart) {
    const URL url = parse("http://h/?a=1&b&c=&d=%E4%B8%AD+x&e=a=b&&%3D=%26");
    const std::vector<URLQueryItem> expected = {
        {"a", "1"},   {"b", std::nullopt}, {"c", ""},  {"d", "\xE4\xB8\xAD+x"},
        {"e", "a=b"}, {"", std::nullopt},  {"=", "&"},
    };
    EXPECT_EQ(url.queryItems(), expected);
    EXPECT_TRUE(parse("http://h/?").queryItems().empty());
    EXPECT_TRUE(parse("http://h/").queryItems().empty());
}

TEST(URLTest, ResourceSpecifierAndEquality) {
    EXPECT_EQ(parse("http://a/b?c#d").resourceSpecifier(), "//a/b?c#d");
    EXPECT_EQ(parse("mailto:x@y").resourceSpecifier(), "x@y");
    EXPECT_EQ(parse("a/b").resourceSpecifier(), "a/b");
    EXPECT_EQ(parse("http://a/b"), parse("http://a/b"));
    EXPECT_FALSE(parse("http://a/b") == parse("http://A/b"));
}

TEST(URLTest, FileURLsEscapeAndRestoreThePath) {
    const URL url = URL::fileURL("/tmp/a b/\xC3\xBC#1.txt");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/%C3%BC%231.txt");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.fileSystemPath(), "/tmp/a b/\xC3\xBC#1.txt");
    EXPECT_EQ(url.pathExtension(), "txt");

    const URL relative = URL::fileURL("x.txt");
    EXPECT_TRUE(relative.absoluteString().starts_with("file:///"));
    EXPECT_TRUE(relative.fileSystemPath()->ends_with("/x.txt"));

    // A NUL would cut the path short in every system call: no path at all.
    for (std::string_view text : {"file:///tmp/a%00b", "file:///tmp/x%00", "file:///%00/../etc"}) {
        EXPECT_EQ(parse(text).fileSystemPath(), std::nullopt) << text;
    }
    EXPECT_EQ(parse("file:///tmp/a%2500b").fileSystemPath(), "/tmp/a%00b");
}

TEST(URLTest, AppendingAPathComponentEscapesItAndKeepsTheRest) {
    const struct {
        std::string_view base, component, expected;
    } cases[] = {
        {"http://a/b", "c d", "http://a/b/c%20d"},
        {"http://a/b/", "c", "http://a/b/c"},
        {"http://a/b/", "/c", "http://a/b/c"},
        {"http://a", "c", "http://a/c"},
        {"http://a/b?q=1#f", "c?d", "http://a/b/c%3Fd?q=1#f"},
        {"http://a/b", "\xE4\xB8\xAD", "http://a/b/%E4%B8%AD"},
        {"a", "b", "a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.base).appendingPathComponent(c.component).absoluteString(), c.expected)
            << c.base << " + " << c.component;
    }
    const URL colon = parse("?q").appendingPathComponent("b:c");
    EXPECT_EQ(colon.pathComponents(), std::vector<std::string>{"b:c"});
    EXPECT_EQ(colon.scheme(), "");
}

}  // namespace
}  // namespace core
