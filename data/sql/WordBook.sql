-- An empty new-word book: one saved word per row.
create table tablename (stroriginalword text);
