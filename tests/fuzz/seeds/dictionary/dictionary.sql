-- A dictionary as the dictionary builder makes it (entries keyed by word, an index on the
-- key), which also holds a new-word book's table, so look-ups and the book's writes both
-- reach their queries.
create table oxford7(keyword text, detailtxt text);
create index oxford7_keyword on oxford7(keyword);
insert into oxford7 values('walk', '<b>walk</b><br>走；行走\nv. to go on foot');
insert into oxford7 values('a', '<b>a</b><br>一个');
insert into oxford7 values('about', '<b>about</b><br>关于');
insert into oxford7 values('書く', '<b>書く</b><br>【かく】<br>to write');
insert into oxford7 values('書道', '<b>書道</b><br>书法');
insert into oxford7 values('', '<b></b>');
create table tablename (stroriginalword text unique);
insert into tablename values('walk');
