// Texts of the command-line front that the window has no counterpart for
// (UTF-8). The results themselves are the engine's, from Messages.h.
#pragma once

namespace ZvCliText {
// Prefix of every error-stream message and of the help and version lines.
inline constexpr const char* kProgram = "zandrovelkis-cli";

// Texts asking for the password, asking for it again and saying the two differ; the last two
// report that terminal echo could not be turned off or the password could not be read.
inline constexpr const char* kPrompt = "密码: ";
inline constexpr const char* kPromptAgain = "再次输入密码: ";
inline constexpr const char* kPasswordsDiffer = "两次输入的密码不一致。";
inline constexpr const char* kTerminalFailed = "无法关闭终端回显，不读取密码。";
inline constexpr const char* kReadFailed = "无法读取密码。";

// Also used when an option comes before any command, and when no command is given at all.
inline constexpr const char* kNoCommand = "缺少命令（status、encrypt 或 decrypt）。";
inline constexpr const char* kUnknownCommandFmt = "未知的命令：%s";
inline constexpr const char* kUnknownOptionFmt = "未知的选项：%s";
// Filled with the option as typed, so "--max=3" appears whole.
inline constexpr const char* kOptionNotForStatusFmt = "status 不接受选项 %s";
// CCommandLine passes "--max", the only option that takes a value.
inline constexpr const char* kMissingValueFmt = "选项 %s 缺少数值。";
// Used when a command is given with no file after it.
inline constexpr const char* kNoFiles = "缺少文件。";
// What -r reports of the entries below a folder that it leaves alone.
inline constexpr const char* kSkippedLink = "符号链接，不跟随，已跳过。";
// For FIFOs, sockets and devices met under -r.
inline constexpr const char* kSkippedNotRegular = "不是普通文件，已跳过。";
// Printed after the error line; UsageError adds the line feed this text lacks.
inline constexpr const char* kTryHelpFmt = "请用 “%s --help” 查看用法。";

// Every %1$s takes the same single argument, so fprintf needs the program name only once. The
// doubled backslashes in the C string print as single backslashes in the help.
inline constexpr const char* kHelpFmt =
    "用法: %1$s status [-r] 文件...\n"
    "      %1$s encrypt [-r] [-q] [--full] [--max N] 文件...\n"
    "      %1$s decrypt [-r] [-q] [--full] [--max N] 文件...\n"
    "      %1$s --help | --version\n"
    "\n"
    "  status    每个文件一行：路径、状态（文件未加密 / 文件加密N层 / 文件不存在），\n"
    "            加密的文件另有其允许加密最大层数。\n"
    "  encrypt   用密码给每个文件加一层加密。\n"
    "  decrypt   去掉每个文件中由此密码和操作方式加上的那一层。\n"
    "\n"
    "  -r, --recursive\n"
    "            文件夹代表其下各层的所有普通文件（含隐藏文件），按名称的字节顺序、\n"
    "            深度优先逐个处理；密码只问一次。文件夹中的符号链接不跟随，链接和其他\n"
    "            非普通文件（FIFO、套接字、设备）在标准错误中报告后跳过；本程序的\n"
    "            工作副本和本程序自身不报告、不处理；同一文件（硬链接）只处理一次。\n"
    "            不给 -r 时，文件夹与以前一样作为文件读写错误被拒绝。\n"
    "  -q, --quiet\n"
    "            不显示进度。标准错误是终端时，耗时较长的文件在那里显示一行进度\n"
    "            （百分比、字节数、速度、剩余时间）；不是终端时从不显示。\n"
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
    "路径或文字中含换行符、回车符或反斜杠时，该行以一个反斜杠开头，其中的这些字符\n"
    "写作 \\n、\\r 和 \\\\（与 sha256sum 的写法相同），因此每个文件总是一行。\n"
    "\n"
    "退出状态：0  每个文件都成功（-r 跳过的项目不影响退出状态）；\n"
    "          1  有被拒绝的：密码已被使用、密码或操作方式不匹配、文件不适合此操作，\n"
    "             或密码本身被拒绝；\n"
    "          2  用法错误、文件读写错误或无法读取的文件夹（同时有拒绝时也为 2）；\n"
    "        130  被 SIGINT（Ctrl+C）中止，143  被 SIGTERM 中止：正在处理的文件和其后\n"
    "             的文件都保持原样，各有一行说明，不留工作副本。\n";
} // namespace ZvCliText
