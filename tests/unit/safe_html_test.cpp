// The HTML cutting step: what a page keeps, what it loses, and the bounds that keep any page
// quick to lay out.
#include <gtest/gtest.h>

#include "util/safe_html.h"

namespace {

using norvak::util::cutToSafeHtml;
using norvak::util::declaredCharset;
using norvak::util::resolveWebUrl;

constexpr const char* kPage = "http://10.1.2.3:8006/norvakclient02/top.htm";

TEST(SafeHtml, KeepsAllowedMarkupAndDropsTheRest) {
    struct Case {
        const char* html;
        const char* safe;
    } cases[] = {
        {"<b>Hi</b> <i>there</i>", "<b>Hi</b> <i>there</i>"},
        {"<p onclick=\"x()\" align=CENTER style=\"background:url(file:///etc)\">a</p>",
         "<p align=\"center\">a</p>"},
        {"<script>alert(1)</script>ok<style>p{}</style>", "ok"},
        {"<SCRIPT>x</ScRiPt>ok", "ok"},
        {"<!-- c --><html><body><div>t</div></body></html>", "<div>t</div>"},
        {"<iframe src=x>inner</iframe><form><input></form>z", "z"},
        {"a < b & c > d &amp; &#20013;", "a &lt; b &amp; c &gt; d &amp; &#20013;"},
        {"<b><i>x</b>y", "<b><i>x</i></b>y"},
        {"</td></b>text", "text"},
        {"<ul><li>1<li>2</ul>", "<ul><li>1</li><li>2</li></ul>"},
        {"<font color=\"#ff0000\" size=9999999>r</font>", "<font color=\"#ff0000\">r</font>"},
        {"<td width=99999>c", "<td width=\"4096\">c</td>"},
        {"<b>unclosed", "<b>unclosed</b>"},
        {"<a href=\"x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cutToSafeHtml(c.html, kPage).html, c.safe) << c.html;
}

TEST(SafeHtml, LinksAndImagesAreAbsoluteWebAddressesOnly) {
    struct Case {
        const char* html;
        const char* safe;
    } cases[] = {
        {"<a href=\"https://example.org/a?b=1&amp;c=2\">l</a>",
         "<a href=\"https://example.org/a?b=1&amp;c=2\">l</a>"},
        {"<a href=\"javascript:alert(1)\">l</a>", "<a>l</a>"},
        {"<a href=\"file:///etc/passwd\">l</a>", "<a>l</a>"},
        {"<img src=\"file:///dev/zero\">", ""},
        {"<img src=\"qrc:/images/logo.png\">", ""},
        {"<img src=\"data:image/png;base64,AAAA\">", ""},
        {"<img src=\"C:\\boot.ini\">", ""},
        {"<img src=\"http://user@evil/x.png\">", ""},
        {"<img src=/dev/zero>", "<img src=\"http://10.1.2.3:8006/dev/zero\">"},
        {"<img src=\"logo.png\" width=80>",
         "<img src=\"http://10.1.2.3:8006/norvakclient02/logo.png\" width=\"80\">"},
        {"<img src=\"//cdn.example/x.gif\">", "<img src=\"http://cdn.example/x.gif\">"},
        {"<img>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cutToSafeHtml(c.html, kPage).html, c.safe) << c.html;

    auto page = cutToSafeHtml("<img src=a.png><img src=a.png><img src=/b.png>", kPage);
    EXPECT_EQ(page.images, (std::vector<std::string>{"http://10.1.2.3:8006/norvakclient02/a.png",
                                                     "http://10.1.2.3:8006/b.png"}));
    // A page that is not a web page resolves nothing relative.
    EXPECT_EQ(resolveWebUrl("file:///home/x.htm", "y.png"), "");
    EXPECT_EQ(resolveWebUrl("qrc:/x.htm", "/y.png"), "");
}

TEST(SafeHtml, HostilePagesStayBounded) {
    std::string nested;
    for (int i = 0; i < 20000; ++i) nested += "<table><tr><td>";
    nested += "deep";
    norvak::util::SafeHtmlLimits limits;
    auto page = cutToSafeHtml(nested, kPage, limits);
    EXPECT_NE(page.html.find("deep"), std::string::npos);
    int depth = 0, deepest = 0;
    for (std::size_t i = 0; i + 1 < page.html.size(); ++i) {
        if (page.html[i] != '<') continue;
        depth += page.html[i + 1] == '/' ? -1 : 1;
        deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_LE(deepest, static_cast<int>(limits.maxDepth));

    std::string images;
    for (int i = 0; i < 100; ++i) images += "<img src=/i" + std::to_string(i) + ".png>";
    EXPECT_EQ(cutToSafeHtml(images, kPage).images.size(), limits.maxImages);

    std::string cells;
    for (int i = 0; i < 50000; ++i) cells += "<td>x</td>";
    auto flat = cutToSafeHtml(cells, kPage);
    EXPECT_LE(static_cast<std::size_t>(std::count(flat.html.begin(), flat.html.end(), '<')),
              2 * limits.maxElements);

    std::string text(2 * limits.maxTextBytes, 'a');
    EXPECT_LE(cutToSafeHtml(text, kPage).html.size(), limits.maxTextBytes);
    EXPECT_EQ(cutToSafeHtml("<script>" + text, kPage).html, "");
}

TEST(SafeHtml, DeclaredCharset) {
    struct Case {
        const char* header;
        const char* page;
        const char* charset;
    } cases[] = {
        {"text/html; charset=UTF-8", "<meta charset=gb2312>", "utf-8"},
        {"text/html",
         "<head><META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">",
         "gb2312"},
        {"", "<meta charset='big5'>", "big5"},
        {"text/html", "<p>no declaration</p>", ""},
        {"text/html; charset=\"../../x\"", "", ""},
        {"text/html; charset=utf-8//TRANSLIT", "", ""},
        {"", "<meta charset=utf-8/>", "utf-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(declaredCharset(c.header, c.page), c.charset) << c.page;
    std::string late(5000, ' ');
    late += "<meta charset=big5>";
    EXPECT_EQ(declaredCharset("", late), "");
}

}  // namespace
