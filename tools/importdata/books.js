// Writes the workbook of the import readers' tests with exceljs (pinned in package-lock.json):
// shared strings, rows with spans, rich text, Booleans and numbers.
//   node books.js OUTPUT.xlsx
const ExcelJS = require('exceljs');

(async () => {
  const wb = new ExcelJS.Workbook();
  const alpha = wb.addWorksheet('Alpha');
  alpha.addRow(['Name', '', 'Name', '', '']);
  alpha.addRow(['Ann', 'shared text', true, 1.5, '01234']);
  alpha.addRow(['Bob', 'Donn\u00e9es & more', false, -2, "O'Brien"]);
  alpha.addRow(['Cy', {richText: [{text: 'Hello '}, {font: {bold: true}, text: 'World'}]}, true,
                0.30000000000000004, 'line one\nline two']);
  alpha.addRow(['Dee', '  padded  ', false, 12345678901234, 'Ann']);
  const beta = wb.addWorksheet('Beta');
  beta.addRow(['Key', 'Value']);
  beta.addRow(['k1', 3.5]);
  beta.addRow(['k2', 4.25]);
  await wb.xlsx.writeFile(process.argv[2]);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
