-- A short lesson as the course tests make them: timed bilingual lines, a word list and a
-- phrase list with their occurrence groups.
create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,
  fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);
insert into tablename values (0, 1000, 2500, 0, 12, 0, 6, 'Hello there.' || char(13, 10), '你好。');
insert into tablename values (1, 2500, 4000, 14, 20, 8, 10, 'It*s a {\r}fine day.' || char(13, 10), 'tmpchntxt');
insert into tablename values (2, 4000, 6000, 36, 18, 20, 12, 'See you <i>soon</i>.' || char(13, 10), '回头见。');
create table wordlist (stroriginalword text, occurrences text);
insert into wordlist values ('fine', '(fine:1:7) (fine:2:3) (fine:1:7) (fine:7:0)');
insert into wordlist values ('day', ' ( day:1:12 )(x) ');
create table phaselist (stroriginalphase text, occurrences text);
insert into phaselist values ('see you', '(see you:2:0)');
