/*
 * Holds this part's user-facing texts as Wording pairs, each with its Chinese text first and its
 * English text second, plus the placeholder marker that cesuClick looks for in the line selector.
 */
#pragma once

#include "settings/languages.h"

namespace norvak::lines::texts {

using settings::Wording;

inline constexpr Wording kCloseSpeedTestFirst{"请先关闭测速", "please close bat speed"};
inline constexpr Wording kCurrentLinePrefix{"当前节点：", "Line:"};
inline constexpr Wording kBatchSpeedOff{"批量测速", "Bat Speed"};
inline constexpr Wording kBatchSpeedOn{"暂停测速", "Pause Speed"};
inline constexpr Wording kNoReplyDelay{"禁ping", "Unknown"};
inline constexpr Wording kRefreshFailed{"无法更新服务器列表，请稍后再试",
                                        "Unable to update the server list, please try again later"};
// This entry and the next share their Chinese text but differ in English.
inline constexpr Wording kSingleLineMissing{"发生错误，请关闭程序再重新运行",
                                            "Error occurred, please close the program to run"};
inline constexpr Wording kSingleReplyLineMissing{"发生错误，请关闭程序再重新运行",
                                                 "The error occurred, please retry"};
inline constexpr Wording kSingleWindowCaption{"速度测试", "Test Speed"};
inline constexpr Wording kSingleRetryButton{"重新测试", "Retry Test"};

// A line selector text containing this (ignoring letter case) is a placeholder, not a line.
inline constexpr const char* kSelectServerPlaceholder = "选择服务器";

}  // namespace norvak::lines::texts
