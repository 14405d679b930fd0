#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace norvak::util {

// Bounds of a page cut to its safe form: what a banner or notice page needs, and no more,
// so that laying out any page stays quick. The text view lays a page out on the window's
// thread, and tables cost it most (measured on the 2-core development machine: about
// 0.07 ms a cell, twice that in a table inside a table, more again for every level; a
// word that cannot be broken costs the square of its length): within these bounds the
// costliest page takes about 25 ms of the thread's time to lay out (safe_html_bench).
struct SafeHtmlLimits {
    std::size_t maxDepth = 24;            // open elements at once; deeper tags are dropped
    std::size_t maxNestedTables = 2;      // tables open at once; a deeper table's tags are
                                          // dropped and its cells' content joins the cell
                                          // around it
    std::size_t maxTableParts = 200;      // rows and cells kept in the whole page; later ones'
                                          // content joins the last cell
    std::size_t maxElements = 500;        // tags kept in the whole page
    std::size_t maxTextBytes = 4 * 1024;  // text kept; the rest of the page is dropped
    std::size_t maxWordBytes = 64;        // text without a break opportunity; a longer run
                                          // gets one (a zero-width space)
    std::size_t maxImages = 32;           // distinct images
    std::size_t maxUrlLength = 2048;
};

// A page in its safe form: HTML made only of allowed tags and attributes, balanced, with
// every link and image an absolute http(s) URL; and the images it shows, in page order.
struct SafePage {
    std::string html;
    std::vector<std::string> images;
};

// Cuts an HTML page (UTF-8) to its safe form in one pass, linear in the page's size.
// Scripts, styles, frames, objects, forms, comments and unknown tags are dropped (the text
// of unknown tags is kept); attributes are kept only from a short list per tag, with
// checked values. Links and image sources are resolved against `pageUrl`; anything that is
// not http(s) (file:, qrc:, data:, javascript: ...) is dropped.
SafePage cutToSafeHtml(std::string_view html, std::string_view pageUrl,
                       const SafeHtmlLimits& limits = {});

// `reference` resolved against the http(s) URL `base`; "" when the result would not be an
// absolute http(s) URL with a host, or holds blanks, control characters, quotes or "\".
std::string resolveWebUrl(std::string_view base, std::string_view reference,
                          std::size_t maxLength = 2048);

// The character set a page declares: the charset parameter of its Content-Type header,
// else a <meta charset> or <meta http-equiv="Content-Type"> among the first bytes of the
// page. Lower case; "" when none is declared or the name is not a plain charset name.
std::string declaredCharset(std::string_view contentType, std::string_view page);

}  // namespace norvak::util
