-- Stored text the marks must place exactly or not at all: a line break inside a line, a tab,
-- characters of two and four bytes, a byte that decodes to nothing, the full-width dash, a
-- sequence cut short at the end; groups at the first byte, inside a character, at the last
-- byte, at the end and longer than the rest of the line.
create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,
  fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);
insert into tablename values (0, 0, 1000, 0, 0, 0, 0,
  cast(X'610D0A6209CED29439FC3680A1AA63810D0A' as text), 'tmpchntxt');
insert into tablename values (1, 1000, 2000, 0, 0, 0, 0, cast(X'5765206D65657420686572650D' as text), 'tmpchntxt');
create table wordlist (stroriginalword text, occurrences text);
insert into wordlist values ('meet', '(meet:1:3)(meet:1:9)(meet:0:6)');
insert into wordlist values ('here', '(here:1:8)(here:1:12)');
create table phaselist (stroriginalphase text, occurrences text);
insert into phaselist values ('a b', '(a:0:0)(b:0:3)(inside:0:6)(emoji:0:7)(bad:0:11)(dash:0:12)(c:0:14)(cut:0:15)(end:0:16)');
