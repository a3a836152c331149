// Every text the engine and its fronts show, in one place (UTF-8).
#pragma once

namespace ZvText {
inline constexpr const char* kTitle = "Zandrovelkis-Morvantel's production";
inline constexpr const char* kCaptionConfirm = "确定";
inline constexpr const char* kCaptionCancel = "取消";
inline constexpr const char* kCaptionResult = "结果";
inline constexpr const char* kConfirmEncrypt = "你确定要对此文件加密？";
inline constexpr const char* kConfirmDecrypt = "你确定要对此文件解密？";
inline constexpr const char* kPasswordInUse = "你不能用此密码来加密，请换一个密码再试";
inline constexpr const char* kNoMatch = "密码或操作方式不匹配，无法解密";
inline constexpr const char* kEncrypted = "加密成功！";
inline constexpr const char* kDecrypted = "解密成功！";

inline constexpr const char* kStatusNone = "未选择文件";
inline constexpr const char* kStatusSelf = "不能选择自己";
inline constexpr const char* kStatusMissing = "文件不存在";
inline constexpr const char* kStatusPlain = "文件未加密";
inline constexpr const char* kStatusLayersFmt = "文件加密%d层";
// The label of the maximum, trailing blank included.
inline constexpr const char* kMaxLayersLabel = "允许加密最大层数: ";

// The framework's own validation texts, curly quotes included.
inline constexpr const char* kMaxCharsFmt = "“请填入不多于%d个的字符。”";
inline constexpr const char* kNotInteger = "请键入一个整数。";
inline constexpr const char* kMinMaxIntFmt = "“请填入一个在%d和%d之间的整数。”";

// Refusals of our own: input the operations cannot handle without risk.
inline constexpr const char* kPasswordEmpty = "密码不能为空。";
inline constexpr const char* kPasswordNotGbk =
    "密码中含有简体中文字符集（GBK）以外的字符，无法使用，请换一个密码。";
inline constexpr const char* kTrailerDamaged =
    "文件末尾的加密信息与文件不符（层数为0或多于文件所能容纳的层数），无法处理。";
inline constexpr const char* kLayerLimit = "此文件已有255层加密，不能再加密。";
inline constexpr const char* kMaxOutOfRange =
    "允许加密最大层数必须在1和255之间，且不能小于加密后的层数。";
inline constexpr const char* kFileChanged = "文件在检查之后已被改变，请重新选择文件后再试。";
inline constexpr const char* kCancelled = "操作已取消，文件保持原样，未作任何改动。";
inline constexpr const char* kPasswordNul = "密码中不能含有空字符（NUL）。";

// An in-place rewrite that a crash or a kill interrupted, met again.
inline constexpr const char* kRedoFinished = "此文件上次的加密或解密在改写途中被中断，现已完成。";
inline constexpr const char* kRedoChangedFmt =
    "此文件上次的加密或解密在改写途中被中断，但文件此后已被改变，未作处理；"
    "中断时的新的完整内容保存在 %s。";
inline constexpr const char* kRedoFailedFmt =
    "此文件上次的加密或解密在改写途中被中断，现在仍无法完成（%s）；新的完整内容保存在 %s。";
// The content is in place, but part of the file's status could not be given back.
inline constexpr const char* kWarningModeFmt = "警告：文件内容已更新，但无法恢复其权限（%s）。";
inline constexpr const char* kWarningTimesFmt =
    "警告：文件内容已更新，但无法恢复其访问和修改时间（%s）。";
} // namespace ZvText
