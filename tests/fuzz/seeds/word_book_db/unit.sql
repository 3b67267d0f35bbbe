-- A lesson's word and phrase lists with occurrences, the master lists, and a new-word book,
-- in one database so every reader of the vocabulary manager finds its table.
create table wordlist (stroriginalword text, occurrences text);
insert into wordlist values ('go', '(go:0:2) (went:1:3) (gone)');
insert into wordlist values ('decide', '(decided:1:0)');
create table phaselist (stroriginalphase text, occurrences text);
insert into phaselist values ('look for', '(look for:0:5) (looking for:1:1)');
create table outlineword(stroriginalword text);
insert into outlineword values ('decide');
insert into outlineword values ('go');
create table realexamword(stroriginalword text);
insert into realexamword values ('go');
create table realexamphase(stroriginalphase text);
insert into realexamphase values ('look for');
create table tablename (stroriginalword text unique);
insert into tablename values ('go');
insert into tablename values ('look for');
