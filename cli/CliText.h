// Texts of the command-line front that the window has no counterpart for
// (UTF-8). The results themselves are the engine's, from Messages.h.
#pragma once

namespace ZvCliText {
inline constexpr const char* kProgram = "zandrovelkis-cli";

inline constexpr const char* kPrompt = "密码: ";
inline constexpr const char* kPromptAgain = "再次输入密码: ";
inline constexpr const char* kPasswordsDiffer = "两次输入的密码不一致。";
inline constexpr const char* kTerminalFailed = "无法关闭终端回显，不读取密码。";
inline constexpr const char* kReadFailed = "无法读取密码。";

inline constexpr const char* kNoCommand = "缺少命令（status、encrypt 或 decrypt）。";
inline constexpr const char* kUnknownCommandFmt = "未知的命令：%s";
inline constexpr const char* kUnknownOptionFmt = "未知的选项：%s";
inline constexpr const char* kOptionNotForStatusFmt = "status 不接受选项 %s";
inline constexpr const char* kMissingValueFmt = "选项 %s 缺少数值。";
inline constexpr const char* kNoFiles = "缺少文件。";
inline constexpr const char* kTryHelpFmt = "请用 “%s --help” 查看用法。";

inline constexpr const char* kHelpFmt =
    "用法: %1$s status 文件...\n"
    "      %1$s encrypt [--full] [--max N] 文件...\n"
    "      %1$s decrypt [--full] [--max N] 文件...\n"
    "      %1$s --help | --version\n"
    "\n"
    "  status    每个文件一行：路径、状态（文件未加密 / 文件加密N层 / 文件不存在），\n"
    "            加密的文件另有其允许加密最大层数。\n"
    "  encrypt   用密码给每个文件加一层加密。\n"
    "  decrypt   去掉每个文件中由此密码和操作方式加上的那一层。\n"
    "\n"
    "  --full    全部操作；不给时为部分操作（只处理正文的前 2,000,000 个字节）。\n"
    "            解密时必须与加密时的操作方式相同。\n"
    "  --max N   写入文件的允许加密最大层数，1 到 255。不给时：加密保留文件原有的值\n"
    "            （未加密的文件为 1），不够时提高到加密后的层数；解密保留文件原有的值。\n"
    "  --        其后的参数都是文件名。\n"
    "\n"
    "密码：标准输入是终端时从终端读入，不回显，加密时输入两次；否则为标准输入的\n"
    "第一行（不含行尾的 LF 或 CRLF）。密码从不取自参数，也从不显示或写入文件。\n"
    "按简体中文字符集（GBK）计，1 到 255 个字节。\n"
    "\n"
    "输出：每个文件一行，“路径<Tab>文字”。状态和操作结果（成功与拒绝）写到标准输出；\n"
    "文件读写错误写到标准错误，同样以路径开头；用法错误和被拒绝的密码也写到标准错误。\n"
    "\n"
    "退出状态：0  每个文件都成功；\n"
    "          1  有被拒绝的：密码已被使用、密码或操作方式不匹配、文件不适合此操作，\n"
    "             或密码本身被拒绝；\n"
    "          2  用法错误或文件读写错误（同时有拒绝时也为 2）。\n";
} // namespace ZvCliText
