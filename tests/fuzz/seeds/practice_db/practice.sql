-- A practice database with questions and history, which also serves as a lesson with a
-- word list and as a new-word book.
create table EXERCISE( strkeyword varchar(100) primary key, ikeyline1 int, ikeyline2 int, ikeyline3 int, ikeyline4 int, ikeyline5 int, ikeyline6 int );
insert into EXERCISE values('walk', 1, 0, 0, 0, 0, 0);
insert into EXERCISE values('went', 2, 0, 0, 0, 0, 0);
insert into EXERCISE values('river', 0, 0, 0, 0, 0, 0);
insert into EXERCISE values('gone', 70000, 0, 0, 0, 0, 0);
create table EXERCISEHISTORY( linecnt integer primary key, strtime text, strvedioname text, strvediopath text, strlervel text, strengtxt text, strchntxt text, stranswer text, strmyanswer text, strscore text, exernum integer, tmpstr1 text, tmpstr2 text );
insert into EXERCISEHISTORY values(1, '2014-10-5  9:5:7', 'a*s talk.mp4', '/m/a*s talk.mp4', '', ' I (      ).', ' 我', 'walk', 'walk', '100', 1, '', '');
insert into EXERCISEHISTORY values(2, '2014-10-6  9:5:7', 'b.mp4', '/m/b.mp4', '', ' x', ' y', 'went', '', '0', 3, '', '');
create table wordlist (stroriginalword text, strforms text);
insert into wordlist values('walk', '(walk:1:2)');
insert into wordlist values('go', '(went:2:3) (gone) (goes:9:1) (going:8');
create table tablename (stroriginalword text unique);
insert into tablename values('walk');
insert into tablename values('go');
