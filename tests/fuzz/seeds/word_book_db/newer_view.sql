-- A new-word book a newer SQLite changed: a view in syntax this SQLite cannot parse.
create table tablename (stroriginalword text unique);
insert into tablename values ('apple');
insert into tablename values ('pear');
PRAGMA writable_schema=ON;
insert into sqlite_master values ('view', 'recent', 'recent', 0, 'CREATE VIEW recent AS SELECT * FROM tablename GROUP BY ALL');
