#include "records/core/FailureReason.h"

#include <QRegularExpression>

namespace waybill {

namespace {

// The reasons the file layers give, as they word them (a file between
// double quotes where they quote it), and what the user reads instead;
// "%1" is the file or folder named, "%2" and on what else is caught.  The first that matches decides, so a
// narrower wording stands before a wider one.
struct Wording {
  const char* english;
  const char* chinese;
};

constexpr Wording kWordings[] = {
    // Spreadsheets read for an import.
    {R"re(^"(.*)" is an \.xlsx workbook)re", "“%1”是 .xlsx 工作簿（Excel 2007 或更新），这里读不了；请在 Excel 里另存为“Excel 97-2003 工作簿 (*.xls)”"},
    {R"re(^"(.*)" is a text file)re", "“%1”是文本文件（可能是改名为 .xls 的 CSV 或网页），不是 Excel 工作簿"},
    {R"re(^"(.*)" is not an Excel 97-2003 workbook)re", "“%1”不是 Excel 97-2003 工作簿（.xls）"},
    {R"re(^"(.*)" is neither a workbook)re", "“%1”既不是 Excel 工作簿，也不是文本名单（CSV、TXT）"},
    {R"re(^"(.*)" is a zip archive but not an Excel workbook)re", "“%1”是压缩包，不是 Excel 工作簿"},
    {R"re(^"(.*)" is damaged)re", "“%1”已损坏，读不出来"},
    {R"re(^the file "(.*)" is empty)re", "文件“%1”是空的"},
    {R"re(^"(.*)" has no worksheet)re", "“%1”里没有要导入的工作表"},
    {R"re(^"(.*)" is protected by a password)re", "“%1”设了打开密码；请在 Excel 里去掉密码，再保存一次"},
    {R"re(^"(.*)" holds no Excel workbook)re", "“%1”里没有 Excel 工作簿（可能是 Word 等别的 Office 文档）"},
    {R"re(^"(.*)" holds text in a character set that cannot be read)re", "“%1”里的文字用了读不了的字符集"},
    {R"re(^"(.*)" (?:is too large to read|holds a part \(.*\) too large to read|holds more text than can be read))re",
     "“%1”太大，读不了"},
    {R"re(^"(.*)": the sheet "(.*)" spans (\d+) rows and (\d+) columns)re", "“%1”的工作表“%2”有 %3 行、%4 列，太大，读不了"},
    {R"re(^not enough memory to read "(.*)")re", "内存不够，读不了“%1”"},
    {R"re(^the sheet has more than one column titled "(.*?)" \(columns (.*)\))re",
     "表里不止一列的标题是“%1”（第 %2 列），不知道该导入哪一列；请删去多余的那一列，或改掉它的标题"},
    // An export to .xls: the list's length is checked in Chinese before
    // anything is written, a cell's only as the sheet is written.
    {R"re(^the text in row (\d+), column (\w+) is (\d+) characters long; an \.xls cell holds at most 32,767)re",
     "第 %1 行 %2 列的文字有 %3 个字符，.xls 的一格最多 32,767 个，没有写出文件；请导出为 .xlsx"},
    // Files and folders, read or written.
    {R"re(^the (?:database )?file "?(.*?)"? does not exist)re", "文件“%1”不存在"},
    {R"re(^the folder "(.*)" does not exist)re", "文件夹“%1”不存在"},
    {R"re(^you may not read the file "(.*)")re", "没有读取文件“%1”的权限"},
    {R"re(^you may not write in the folder "(.*)")re", "没有在文件夹“%1”里写文件的权限"},
    {R"re(^"(.*)" is read-only)re", "文件“%1”是只读的，没有替换"},
    {R"re(^"(.*)" is a folder)re", "“%1”是文件夹，不是文件"},
    {R"re(^"(.*)" is not (?:a file but|a regular file))re", "“%1”不是普通文件（是管道、套接字或设备）"},
    {R"re(^the disk is full: "(.*)")re", "磁盘已满，“%1”没有写成"},
    {R"re(^you may not write "(.*)")re", "没有写文件“%1”的权限"},
    {R"re(^"(.*)" lies on a disk that cannot be written to)re", "“%1”所在的磁盘不能写入"},
    {R"re(^cannot write "(.*)")re", "写不了文件“%1”"},
    {R"re(^cannot (?:open|read) "(.*)")re", "读不了文件“%1”"},
    {R"re(^cannot make a temporary file in the folder "(.*)")re", "不能在文件夹“%1”里写文件"},
    // The database engine's own calls name their file without quotes, and
    // the system's reason after a colon.
    {R"re(^cannot (?:open|sync) the folder of (.*?): )re", "写不了文件“%1”所在的文件夹"},
    {R"re(^cannot (?:open|read|map|stat) (.*?)(?: for writing)?: Permission denied$)re", "没有读写文件“%1”的权限"},
    {R"re(^cannot (?:create|write|truncate|sync) (.*?)(?: for writing)?: (?:No space left on device|Disk quota exceeded)$)re",
     "磁盘已满，“%1”没有写成"},
    {R"re(^cannot (?:open|read|map|stat) (.*?)(?: for writing)?: )re", "读不了文件“%1”"},
    {R"re(^cannot (?:create|write|truncate|sync) (.*?)(?:: .*)?$)re", "写不了文件“%1”"},
    // Databases chosen for a restore, and data.mdb itself.
    {R"re(^(.*) is not a file$)re", "“%1”不存在或不是文件"},
    {R"re(^(.*) is not a database of this program)re", "“%1”不是本程序的数据库"},
    {R"re(^the database is damaged)re", "数据库已损坏"},
    {R"re(^the database (?:has reached its size limit of 2 GB|has grown too large for its usage maps))re",
     "数据库已到 2 GB 的上限，写不下了；请先备份，再删去不再要的记录"},
    {R"re(^(.*) is damaged: table (.*) reads only (\d+) of its (\d+) rows)re",
     "数据库“%1”已损坏：表 %2 应有 %4 行，只读得出 %3 行"},
    {R"re(^(.*) is damaged: )re", "“%1”已损坏"},
    {R"re(^(.*) is the database itself)re", "“%1”就是正在使用的数据库"},
    {R"re(^not an Access database)re", "所选文件不是 Access 数据库"},
    {R"re(^(.*) is too short to be an Access database)re", "“%1”不是 Access 数据库"},
    {R"re(^not a Jet 4 )re", "所选文件不是 Access 2000-2003 格式的数据库"},
    {R"re(^(?:wrong password for (.*)|(.*) is protected by a password))re", "“%1%2”的密码不对，不是本程序的数据库"},
    {R"re(^(.*) is an encrypted database)re", "“%1”是加密的数据库，读不了"},
    {R"re(^(.*) is truncated)re", "“%1”不完整，已损坏"},
    {R"re(^the database (.*) is being changed by another program)re", "另一个程序正在修改数据库“%1”，请稍后再试"},
    {R"re(^the database (.*) is being read by another program)re", "另一个程序正在读取数据库“%1”，请稍后再试"},
    {R"re(^the database (.*) was replaced by another program)re", "数据库“%1”已被另一个程序替换"},
    {R"re(^(.*) is in the middle of a change that a program did not finish)re", "数据库“%1”有一次没做完的修改，请重新打开本程序一次，再试"},
    // A shop's database server, as libpq and the server store word it.
    {R"re(password authentication failed for user "(.*)")re", "服务器不接受用户“%1”的密码"},
    {R"re(no password supplied)re", "服务器要密码，但没有填写密码"},
    {R"re(database "(.*)" does not exist)re", "服务器上没有数据库“%1”"},
    {R"re(role "(.*)" does not exist)re", "服务器上没有用户“%1”"},
    {R"re(could not translate host name "(.*)")re", "找不到服务器“%1”，请检查主机名"},
    {R"re(Connection refused|\.s\.PGSQL\.\d+" failed: No such file or directory)re", "服务器拒绝连接：服务器没有运行，或主机、端口不对"},
    {R"re(timeout expired)re", "连接服务器超时，请检查网络"},
    {R"re(server closed the connection unexpectedly|terminating connection)re", "与服务器的连接断开了"},
    {R"re(permission denied for (?:table|relation) (.*))re", "服务器不允许这个用户改动表“%1”"},
    {R"re(^the database holds none of the program's tables)re", "服务器上的数据库是空的"},
    {R"re(^the database has no table (.*))re", "服务器上的数据库缺少表“%1”，不是本程序的"},
    {R"re(^the table (.*) has other columns than the program's)re", "服务器上的表“%1”和本程序的不一样"},
    {R"re(^the table (.*) on the server is not empty)re", "服务器上的表“%1”里已有记录，为免两份名单混在一起，没有复制"},
    {R"re(^the program's tables could not be made)re", "不能在服务器上建立本程序的表（这个用户可能没有建表的权限）"},
    {R"re(^an? rows? (?:is|are) no longer stored|^the row is no longer stored)re", "这条记录已被另一台电脑删除"},
    {R"re(^(.*) has (\d+) hard links)re", "数据库“%1”有 %2 个名字（硬链接），在一个名字下没做完的修改会损坏另一个名字下的同一个文件，所以没有修改；请只留一个名字（复制这个文件，再删去其他名字）"},
};

// Whether the reason's own words are Chinese.  The names it gives do not
// count: a shop's files and folders are mostly named in Chinese, and an
// English reason about "/home/shop/订单.xls" is still English.  Names stand
// between quotes, or, as the database engine gives them, as paths.
bool wordedInChinese(const QString& reason) {
  static const QRegularExpression names(QStringLiteral(R"re("[^"]*"|“[^”]*”|(?:^|(?<=\s))/\S*)re"));
  const QString words = QString(reason).remove(names);
  for (QChar c : words)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

}  // namespace

QString chineseReason(const QString& reason) {
  for (const Wording& w : kWordings) {
    const QRegularExpression re(QString::fromUtf8(w.english));
    const QRegularExpressionMatch m = re.match(reason);
    if (!m.hasMatch()) continue;
    QString said = QString::fromUtf8(w.chinese);
    for (int k = re.captureCount(); k >= 1; --k) said.replace(QStringLiteral("%%1").arg(k), m.captured(k));
    return said + QStringLiteral("。");
  }
  if (wordedInChinese(reason)) return reason;
  return QStringLiteral("文件出错（%1）。").arg(reason);
}

QString failureText(const QString& fixed, const QString& reason) {
  return fixed + QLatin1Char('\n') + chineseReason(reason);
}

}  // namespace waybill
