// SheetJS (the npm package xlsx, pinned in bench/package.json) reading a
// list whole into rows, as a Node.js script of a shop would.
// usage: node sheetjs_read.cjs FILE [CODEPAGE]   (936 for a GBK CSV); prints the rows read
const XLSX = require("xlsx");
const codepage = process.argv[3] ? Number(process.argv[3]) : undefined;
const book = XLSX.readFile(process.argv[2], codepage ? { codepage, dense: true } : { dense: true });
const rows = XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1, raw: false });
console.log(rows.length);
