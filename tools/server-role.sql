-- The role the shop's computers log in as: it may read and write the
-- program's three tables and its print journal's three, and nothing else.
-- Run as the database's owner after the program has made its tables once
-- (waybill copy-to-server, or the first start as the owner).  Change the
-- password.  The tables number their rows by identity columns, which need
-- no grant on their sequences.
CREATE ROLE waybill_shop LOGIN PASSWORD 'change-me';
GRANT CONNECT ON DATABASE waybill TO waybill_shop;
GRANT USAGE ON SCHEMA public TO waybill_shop;
GRANT SELECT, INSERT, UPDATE, DELETE ON outr, inr, excel TO waybill_shop;
GRANT SELECT, INSERT, UPDATE, DELETE ON journal_jobs, journal_pages, journal_settings TO waybill_shop;
