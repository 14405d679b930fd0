/*
 * Turns a RegistryProblem into one user-facing sentence. The problem kind picks one of four
 * templates, and PickWording renders it in the interface language. KeptAside may then get the
 * replaced-oldest note appended. filled() then puts in the file names, the line number and a short
 * reason that why() derives from the error number. Conversion to Traditional happens before the
 * facts go in, so file names, paths and digits reach the user unchanged.
 */
#include "settings/settings_file_problems.h"

#include <cerrno>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "settings/languages.h"

namespace norvak::settings {

namespace {

// "{file}", "{aside}", "{line}" and "{why}" stand for the facts of the problem.
constexpr Wording kKeptAside{"设置文件 {file} 第 {line} 行有误，原内容已另存为 {aside}。",
                             "The settings file {file} has an error on line {line}; its content "
                             "was kept as {aside}."};
// Added only to KeptAside texts whose replacedOldest is set. The English text starts with a space
// so that it follows the first sentence. The Chinese one needs none because of its full-width
// parentheses.
constexpr Wording kReplacedOldest{
    "（另存用的文件名已全部占用，替换了其中内容最旧的一份。）",
    " (Every name for such copies was taken; the copy with the oldest content was replaced.)"};
constexpr Wording kNotKeptAside{
    "设置文件 {file} 第 {line} "
    "行有误，且无法另存（{why}）；在修复或移走此文件之前，设置不会被保存。",
    "The settings file {file} has an error on line {line} and could not be kept aside ({why}); "
    "settings are not saved until the file is repaired or moved away."};
constexpr Wording kUnreadable{
    "无法读取设置文件 {file}（{why}）；在此问题解决之前，设置不会被保存。",
    "The settings file {file} cannot be read ({why}); settings are not saved until this is "
    "resolved."};
constexpr Wording kForeignLink{
    "设置文件 {file} 是属于其他用户的链接，本程序既不读取也不替换它；设置不会被保存。",
    "The settings file {file} is a link owned by another user; it is neither read nor replaced, "
    "and settings are not saved."};

// Short reasons for "{why}", chosen by why() from the problem's error number.
constexpr Wording kNotRegular{"不是普通文件", "not a regular file"};
constexpr Wording kNoPermission{"没有权限", "permission denied"};
constexpr Wording kNoSpace{"磁盘空间不足", "no space left on the disk"};
constexpr Wording kReadOnly{"文件系统为只读", "read-only file system"};
constexpr Wording kTooManyLinks{"链接层数过多", "too many levels of links"};
constexpr Wording kNamesTaken{"另存用的文件名已全部占用", "every name for such copies is taken"};
constexpr Wording kSystemError{"系统错误 ", "system error "};

// Error 0 is not an errno here; it stands for "not a regular file". Pairs of codes share a reason:
// EACCES/EPERM and ENOSPC/EDQUOT.
std::string why(int error, int uiLanguage) {
    auto pick = [&](const Wording& wording) { return PickWording(uiLanguage, wording); };
    switch (error) {
        case 0:
            return pick(kNotRegular);
        case EACCES:
        case EPERM:
            return pick(kNoPermission);
        case ENOSPC:
        case EDQUOT:
            return pick(kNoSpace);
        case EROFS:
            return pick(kReadOnly);
        case ELOOP:
            return pick(kTooManyLinks);
        case EEXIST:
            return pick(kNamesTaken);
        default:
            // Only the prefix is translated. An unlisted code such as 123 becomes "system error
            // 123" in English, with the digits appended after conversion.
            return pick(kSystemError) + std::to_string(error);
    }
}

// The template with each "{field}" replaced by its value, in one pass: a value is never
// read as a template.
std::string filled(std::string_view text,
                   std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    std::string out;
    while (!text.empty()) {
        bool replaced = false;
        for (const auto& [field, value] : fields) {
            if (!text.starts_with(field)) continue;
            out += value;
            text.remove_prefix(field.size());
            replaced = true;
            break;
        }
        if (replaced) continue;
        out += text.front();
        text.remove_prefix(1);
    }
    return out;
}

}  // namespace

std::string describeSettingsFileProblem(const platform::RegistryProblem& problem, int uiLanguage) {
    using Kind = platform::RegistryProblem::Kind;
    // Any kind other than the first three falls through to kForeignLink.
    const Wording& wording = problem.kind == Kind::KeptAside      ? kKeptAside
                             : problem.kind == Kind::NotKeptAside ? kNotKeptAside
                             : problem.kind == Kind::Unreadable   ? kUnreadable
                                                                  : kForeignLink;
    // The wording is converted (Traditional) before the facts go in: file names stay.
    std::string text = PickWording(uiLanguage, wording);
    if (problem.kind == Kind::KeptAside && problem.replacedOldest)
        text += PickWording(uiLanguage, kReplacedOldest);
    // All four fields are offered to every template, and a template without a placeholder simply
    // ignores it. why() is evaluated even when "{why}" is absent.
    return filled(text, {{"{file}", problem.file},
                         {"{aside}", problem.aside},
                         {"{line}", std::to_string(problem.line)},
                         {"{why}", why(problem.error, uiLanguage)}});
}

}  // namespace norvak::settings
