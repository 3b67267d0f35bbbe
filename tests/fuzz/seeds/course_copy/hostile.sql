-- A lesson that carries more than rows: a trigger on the offset save, an index on an
-- expression and a table of its own. Only the rows of its lesson tables may be copied.
create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,
  fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);
insert into tablename values (1, 1000, 2500, 0, 13, 0, 6, 'Hello there.' || char(10), '你好。');
insert into tablename values (2, 2500, 4000, 13, 17, 6, 9, 'It*s a fine day.' || char(10), 'tmpchntxt');
create table wordlist (stroriginalword text, strwordpos text);
insert into wordlist values ('fine', '(fine:1:7)');
create table junk (b blob);
create trigger fill after update on tablename begin insert into junk values (zeroblob(1000)); end;
create table phaselist (stroriginalphase text, strphasepos text);
insert into phaselist values ('see you', '(see you:2:0)');
create index lengths on tablename (length(fgntxt));
