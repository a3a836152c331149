// Texts of the window that the engine's table does not hold: the mode
// hints, the mask toggle's two labels, the Browse filter and the About box.
#pragma once

namespace ZvDlgText {
inline constexpr const char* kHintPartial =
    "速度快，适用于除纯英文类文件外的其他文件，如果加密或解密非纯英文类文件，建议使用此方法，"
    "加密或解密纯英文类文件，建议选择全部操作";
inline constexpr const char* kHintFull =
    "速度与文件的大小成正比，适用于所有文件，如果文件很大，加密或解密时间将会变的很长，"
    "加密或解密2M以上的英文文件，建议使用全部操作";
inline constexpr const char* kMaskHidden = "暗文";
inline constexpr const char* kMaskShown = "明文";
// One filter: display text, pattern, and the closing zero byte.
inline constexpr char kBrowseFilter[] = "所有文件(*.*)\0*.*\0";
inline constexpr const char* kAboutMenu = "关于 Zandrovelkis(&A)...";
// Where the About box is, for those who never right-click a dialog.
inline constexpr const char* kAboutHint = "按 F1 或在窗口空白处单击右键，可查看“关于 Zandrovelkis”";

inline constexpr const char* kAboutCaption = "关于 Zandrovelkis";
inline constexpr const char* kAboutVersion = "Zandrovelkis 1.0 版";
inline constexpr const char* kAboutRights = "© 2009 Morvantel";
inline constexpr const char* kAboutHelp1 =
    "软件说明\n"
    "    1.软件支持拖放功能，可以直接把要加密的文件拖放到软件图标上，软件就会自动打开并选择要加密"
    "文件；打开软件后，也可以直接把文件拖放到软件上。\n"
    "    2.软件采用的是异或加密方式，由于任何数与0异或后不变，所以不能用密码循环的方式来加密。"
    "本软件采用了MD5算法，由密码产生无限无规率的字符串，然后与文件相异或；存储密码也是经过MD5"
    "运算的，但是经过变异的，所以很难能在查询MD5的地方查到，所以加密安全性还是很高的。\n"
    "    3.为了保护文件，本软件没有直接对原文件进行操作，";
inline constexpr const char* kAboutHelp2 =
    "而是拷备出副本，然后进行操作，所以如果软件出现问题，不会损坏原文件。\n"
    "    4.本软件对文件的属性没要求，即使文件是系统、隐藏属性，本软件也能不改变文件的属性而加密。\n"
    "    5.如果要加密的文件不是纯英文文件，建议大家用部分操作，如果文件很大，速度会很慢的。";
} // namespace ZvDlgText
