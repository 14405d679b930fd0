#include "ui/page_fetcher.h"

#include "platform/modules.h"

namespace norvak::ui {

std::unique_ptr<PageFetcher> makePageFetcher() {
    using Factory = PageFetcher* (*)();
    // Loaded once; found through the program's library path, as the build or the package
    // placed it.
    static const Factory factory = reinterpret_cast<Factory>(
        platform::moduleSymbol("norvak_pages", "norvak_make_page_fetcher"));
    return std::unique_ptr<PageFetcher>(factory ? factory() : nullptr);
}

}  // namespace norvak::ui
