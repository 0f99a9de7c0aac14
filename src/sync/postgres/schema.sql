-- The sync server's model. Every row belongs to the role that wrote it (owner = current_user)
-- and row-level security keeps each role to its own rows, so one server serves many users.
-- Applying this again creates what is missing and keeps every row.

SET LOCAL client_min_messages = warning;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'karvel_sync_users') THEN
        CREATE ROLE karvel_sync_users NOLOGIN;
    END IF;
END
$$;

CREATE SCHEMA IF NOT EXISTS karvel_sync;
REVOKE ALL ON SCHEMA karvel_sync FROM PUBLIC;
GRANT USAGE ON SCHEMA karvel_sync TO karvel_sync_users;

-- A zone's counter row is taken FOR UPDATE by every saving transaction: change numbers are
-- handed out one writer at a time and become visible in order, so a reader that has passed
-- number N never misses a change numbered below it.
CREATE TABLE IF NOT EXISTS karvel_sync.zones (
    owner text NOT NULL DEFAULT current_user,
    name text NOT NULL,
    epoch bytea NOT NULL,
    counter bigint NOT NULL DEFAULT 0,
    -- Deletions up to this number are forgotten: older tokens must start again.
    purged_through bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, name)
);

CREATE TABLE IF NOT EXISTS karvel_sync.records (
    owner text NOT NULL DEFAULT current_user,
    zone text NOT NULL,
    name text NOT NULL,
    type text NOT NULL,
    fields jsonb NOT NULL,
    change bigint NOT NULL,
    deleted boolean NOT NULL DEFAULT false,
    PRIMARY KEY (owner, zone, name),
    FOREIGN KEY (owner, zone) REFERENCES karvel_sync.zones (owner, name) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS records_by_change ON karvel_sync.records (owner, zone, change);

CREATE TABLE IF NOT EXISTS karvel_sync.assets (
    owner text NOT NULL DEFAULT current_user,
    zone text NOT NULL,
    name text NOT NULL,
    extension text NOT NULL,
    size bigint NOT NULL,
    PRIMARY KEY (owner, zone, name),
    FOREIGN KEY (owner, zone, name) REFERENCES karvel_sync.records (owner, zone, name) ON DELETE CASCADE
);

-- Audio travels in chunks, never as one value: a 200 MB file is never held whole.
CREATE TABLE IF NOT EXISTS karvel_sync.asset_chunks (
    owner text NOT NULL DEFAULT current_user,
    zone text NOT NULL,
    name text NOT NULL,
    seq integer NOT NULL,
    data bytea NOT NULL,
    PRIMARY KEY (owner, zone, name, seq),
    FOREIGN KEY (owner, zone, name) REFERENCES karvel_sync.assets (owner, zone, name) ON DELETE CASCADE
);
-- Compressed audio does not shrink: skip the attempt.
ALTER TABLE karvel_sync.asset_chunks ALTER COLUMN data SET STORAGE EXTERNAL;

-- Bytes a role may keep (set by the administrator; none or 0 is no limit), and what it keeps.
CREATE TABLE IF NOT EXISTS karvel_sync.quotas (
    owner text PRIMARY KEY,
    bytes bigint NOT NULL CHECK (bytes >= 0)
);
CREATE TABLE IF NOT EXISTS karvel_sync.usage (
    owner text PRIMARY KEY,
    bytes bigint NOT NULL DEFAULT 0
);

-- Runs as the schema's owner, so users cannot change their own usage; raises KV025 when a
-- change takes a role over its quota.
CREATE OR REPLACE FUNCTION karvel_sync.count_usage() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    who text;
    delta bigint := 0;
    total bigint;
    allowed bigint;
BEGIN
    IF TG_OP <> 'INSERT' THEN
        who := OLD.owner;
        IF TG_TABLE_NAME = 'records' THEN
            delta := delta - octet_length(OLD.fields::text);
        ELSE
            delta := delta - octet_length(OLD.data);
        END IF;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        who := NEW.owner;
        IF TG_TABLE_NAME = 'records' THEN
            delta := delta + octet_length(NEW.fields::text);
        ELSE
            delta := delta + octet_length(NEW.data);
        END IF;
    END IF;
    INSERT INTO karvel_sync.usage AS u (owner, bytes) VALUES (who, delta)
        ON CONFLICT (owner) DO UPDATE SET bytes = u.bytes + excluded.bytes
        RETURNING u.bytes INTO total;
    IF delta > 0 THEN
        SELECT q.bytes INTO allowed FROM karvel_sync.quotas q WHERE q.owner = who;
        IF allowed > 0 AND total > allowed THEN
            RAISE EXCEPTION 'the sync quota of % is exceeded', who USING ERRCODE = 'KV025';
        END IF;
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION karvel_sync.count_usage() FROM PUBLIC;

CREATE OR REPLACE TRIGGER records_usage AFTER INSERT OR UPDATE OF fields OR DELETE ON karvel_sync.records
    FOR EACH ROW EXECUTE FUNCTION karvel_sync.count_usage();
CREATE OR REPLACE TRIGGER asset_chunks_usage AFTER INSERT OR UPDATE OF data OR DELETE ON karvel_sync.asset_chunks
    FOR EACH ROW EXECUTE FUNCTION karvel_sync.count_usage();

-- Each role reaches only its own rows; the schema's owner, the administrator, reaches all.
-- Quotas and usage are only read by their roles.
DO $$
DECLARE
    table_name text;
BEGIN
    FOREACH table_name IN ARRAY ARRAY['zones', 'records', 'assets', 'asset_chunks', 'quotas', 'usage'] LOOP
        EXECUTE format('ALTER TABLE karvel_sync.%I ENABLE ROW LEVEL SECURITY', table_name);
        EXECUTE format('DROP POLICY IF EXISTS own_rows ON karvel_sync.%I', table_name);
        IF table_name IN ('quotas', 'usage') THEN
            EXECUTE format('CREATE POLICY own_rows ON karvel_sync.%I FOR SELECT TO karvel_sync_users '
                           'USING (owner = current_user)', table_name);
        ELSE
            EXECUTE format('CREATE POLICY own_rows ON karvel_sync.%I TO karvel_sync_users '
                           'USING (owner = current_user) WITH CHECK (owner = current_user)', table_name);
        END IF;
    END LOOP;
END
$$;

REVOKE ALL ON ALL TABLES IN SCHEMA karvel_sync FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON karvel_sync.zones, karvel_sync.records, karvel_sync.assets,
    karvel_sync.asset_chunks TO karvel_sync_users;
GRANT SELECT ON karvel_sync.quotas, karvel_sync.usage TO karvel_sync_users;
