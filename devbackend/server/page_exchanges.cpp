/*
 * Builds the fixed HTML pages the client shows: banners, notice, news and site pages. Each page is
 * rendered once into a string that its handler returns for every request. All share the exchange
 * name "page", so one scripted reply for "page" applies to whichever of them is requested next.
 */
#include "devbackend/server/page_exchanges.h"

#include "devbackend/server/dev_backend.h"
#include "service/endpoints.h"

namespace norvak::devbackend {

namespace {

namespace paths = service::paths;

std::string page(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title +
           "</title></head><body style=\"margin:4px;font-family:sans-serif\">" + body +
           "</body></html>";
}

Exchange pageExchange(std::string_view path, std::string title, std::string body) {
    std::string html = page(title, body);
    // The handler captures the finished HTML by value and ignores the request.
    return {"page", "GET", {std::string(path)}, [html](const Request&) {
                return Reply{200, html};
            }};
}

}  // namespace

std::vector<Exchange> pageExchanges(const BackendContext&) {
    return {
        pageExchange(paths::kLoginBannerPage, "Norvak",
                     "<h2 style=\"color:#1e5aa0;margin:6px\">Norvak 动态IP加速</h2>"
                     "<p style=\"margin:6px\">稳定 · 快速 · 多线路</p>"),
        pageExchange(paths::kNoticePage, "公告栏",
                     "<h3>公告栏</h3><p>欢迎使用Norvak动态版。</p>"
                     "<p>演示账号：demo / demo123</p>"),
        pageExchange(paths::kMainTopPage, "Norvak",
                     "<h2 style=\"color:#1e5aa0;margin:6px\">Norvak 动态IP加速</h2>"),
        pageExchange(paths::kNewsPage, "新闻公告",
                     "<h3>新闻公告</h3><ul><li>新增香港、日本线路。</li>"
                     "<li>线路每日维护时间：04:00-04:30。</li></ul>"),
        pageExchange("/download.html", "软件更新", "<h3>下载最新版本</h3>"),
        pageExchange(paths::kBuyPage, "在线购买", "<h3>在线购买</h3>"),
        pageExchange(paths::kContactPage, "联系客服", "<h3>联系客服</h3>"),
    };
}

}  // namespace norvak::devbackend
