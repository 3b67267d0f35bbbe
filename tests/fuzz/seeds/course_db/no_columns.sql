-- A line table without the columns the reader asks for: it loads as a lesson without lines.
create table tablename (linecnt integer, fgntxt text);
insert into tablename values (1, 'A line without its times.' || char(10));
