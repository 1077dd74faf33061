#include "storage/SqlText.h"

#include <QtTest>

using namespace rudu::storage;

class TestSqlText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parameters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("at-name") << "select * from \"T\" where ID=:@ID" << "select * from \"T\" where ID=?"
                                 << QStringList{"@ID"};
        QTest::newRow("plain and at") << "x=:@FL and y = :name" << "x=? and y = ?" << QStringList{"@FL", "name"};
        QTest::newRow("quoted text kept") << "a=':@NO' and b=:@YES" << "a=':@NO' and b=?" << QStringList{"@YES"};
        QTest::newRow("doubled quote") << "a='it''s :x' and b=:y" << "a='it''s :x' and b=?" << QStringList{"y"};
        QTest::newRow("quoted identifier") << "select \":A\" from T where c=:b" << "select \":A\" from T where c=?"
                                           << QStringList{"b"};
        QTest::newRow("comments") << "select 1 -- :c\nfrom T /* :d */ where e=:e" << "select 1 -- :c\nfrom T /* :d */ where e=?"
                                  << QStringList{"e"};
        QTest::newRow("bare colon") << "select '10:30', 1 : 2" << "select '10:30', 1 : 2" << QStringList{};
    }
    void parameters()
    {
        QFETCH(QString, text);
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        const ParsedStatement parsed = parseParameters(text);
        QCOMPARE(parsed.sql, sql);
        QCOMPARE(parsed.parameterNames, names);
    }

    void parameterNamesIgnoreCaseAndAt()
    {
        QCOMPARE(normalizedParameterName("@fl"), normalizedParameterName("FL"));
        QCOMPARE(normalizedParameterName(":@Id"), QStringLiteral("ID"));
    }

    void selectShape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("star quoted") << "select * from \"QMSX_xiaohua\" where FEILEI=?" << "QMSX_xiaohua"
                                     << QStringList{"*"};
        QTest::newRow("list") << "SELECT CODE,WENJIANNAME,VISTION from \"MyVistion\" Where x='a,b'" << "MyVistion"
                              << QStringList{"CODE", "WENJIANNAME", "VISTION"};
        QTest::newRow("first n") << "select first 0 * from \"FileList\"" << "FileList" << QStringList{"*"};
        QTest::newRow("function with comma") << "select coalesce(A, 'x, y') as C, B from tbl" << "TBL"
                                             << QStringList{"coalesce(A, 'x, y') as C", "B"};
        QTest::newRow("subquery from") << "select (select max(ID) from \"X\") as M, Y from \"Z\"" << "Z"
                                       << QStringList{"(select max(ID) from \"X\") as M", "Y"};
        QTest::newRow("max") << "Select Max(ID) as MAXID from \"QMSX_xiaohua\"" << "QMSX_xiaohua"
                             << QStringList{"Max(ID) as MAXID"};
    }
    void selectShape()
    {
        QFETCH(QString, text);
        QFETCH(QString, table);
        QFETCH(QStringList, items);
        const SelectShape shape = analyseSelect(text);
        QVERIFY(shape.isSelect);
        QCOMPARE(shape.table, table);
        QCOMPARE(shape.items, items);
    }

    void notASelect()
    {
        QVERIFY(!analyseSelect("update \"T\" set A=1").isSelect);
        QVERIFY(!analyseSelect("delete from \"T\"").isSelect);
    }

    void plainColumns_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("column");
        QTest::newRow("bare") << "timu" << "TIMU";
        QTest::newRow("quoted keeps case") << "\"BieName\"" << "BieName";
        QTest::newRow("qualified") << "t.HTML" << "HTML";
        QTest::newRow("quoted qualified") << "\"T\".\"HTML\"" << "HTML";
        QTest::newRow("alias") << "ID as X" << "";
        QTest::newRow("expression") << "Max(ID)" << "";
        QTest::newRow("star") << "*" << "";
    }
    void plainColumns()
    {
        QFETCH(QString, item);
        QFETCH(QString, column);
        QCOMPARE(plainColumnName(item), column);
    }
};

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
