(ns standin.convert
  "Writes ClojureScript values as the JSON that Logseq 0.10's plugin API sends: keywords become
  their names without namespace, uuids become strings, sets and lists become arrays. Query
  results keep the attribute spelling (original-name, journal-day); editor answers use camel
  case (originalName, journalDay)."
  (:require [clojure.string :as str]))

(defn camel-case
  "original-name → originalName, pre-block? → preBlock?; keys without a dash stay."
  [s]
  (let [[head & more] (str/split s #"-")]
    (apply str head (map #(str (str/upper-case (subs % 0 1)) (subs % 1)) (remove empty? more)))))

(defn- key-order
  "Members in a stable order: the entity id first, children last, the rest by name."
  [k]
  (case k
    ("id" "db/id") [0 k]
    "children" [2 k]
    [1 k]))

(defn- to-js [x keyword-name]
  (cond
    (nil? x) nil
    (keyword? x) (keyword-name x)
    (uuid? x) (str x)
    (map? x) (let [entries (sort-by first (fn [a b] (compare (key-order a) (key-order b)))
                                    (map (fn [[k v]] [(if (keyword? k) (keyword-name k) (str k)) v]) x))
                   obj (js-obj)]
               (doseq [[k v] entries] (aset obj k (to-js v keyword-name)))
               obj)
    (coll? x) (into-array (map #(to-js % keyword-name) x))
    (or (string? x) (number? x) (boolean? x)) x
    :else (str x)))

(defn query-json
  "A datascriptQuery result as the plugin API writes it. With the alternative spelling the entity
  id is written db/id and the journal flag journal, the other forms that readers accept."
  [x spelling]
  (to-js x (fn [k]
             (cond
               (and (= spelling :alt) (= k :db/id)) "db/id"
               (and (= spelling :alt) (= k :block/journal?)) "journal"
               :else (name k)))))

(defn editor-json
  "An editor-API answer: every keyword, keys and values alike, in camel case."
  [x]
  (to-js x (comp camel-case name)))
