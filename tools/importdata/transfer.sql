-- The tables the table transfer is checked with, written by the sqlite3 program:
--   typed  values of every storage class in columns of every declared type the library writes,
--          each kept as stored (text in number columns, integers past 2^53, empty blobs, a NUL
--          inside a text, NULL keys)
--   many   3,000 rows over many pages, damaged in the middle by damage.py in a copy of the file
CREATE TABLE typed (k TEXT, d DATETIME, dt DATE, b BOOLEAN, num NUMERIC, i INTEGER, r REAL, t TEXT, bl BLOB);
INSERT INTO typed VALUES ('a', '2020-01-01 12:34:56', '2020-01-01', 'yes', 9007199254740993,
  'text in an integer column', 'text in a real column', 'x' || char(0) || 'y', x'');
INSERT INTO typed VALUES ('b', 1577882096, 2458850.5, 1, '12.50', 7, 2.5, '', x'00ff00');
INSERT INTO typed VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'the key is NULL', NULL);
INSERT INTO typed VALUES ('o''k', 'no date', '', 'no', 'abc', 9223372036854775807, -1e308, 'Ünïcödé ✓', NULL);
INSERT INTO typed VALUES ('', 0.1, -0.0, 'true', 1e400, -9223372036854775808, 3, 42, 'text in a blob column');
INSERT INTO typed VALUES ('nul' || char(0) || 'key', 'T', 'F', 0, 0, 0, 0, 'key holds a NUL', x'01');
CREATE TABLE many (id INTEGER PRIMARY KEY, name TEXT, value REAL, data BLOB);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO many SELECT i, 'row ' || i, i * 0.5, randomblob(100) FROM n;
